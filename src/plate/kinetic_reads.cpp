/*
 * Turns rows of text cells into one plate's time series, or into an error that names the file and
 * line. The first filled row is the header: header_layout maps its columns and starts an empty
 * trace for each well, and read_kinetic_reads then appends one time, one line number and one
 * reading per well for each later filled row. The times, the lines and each well's readings thus
 * stay the same length, and index i means the same time point throughout. The first problem ends
 * the read, so a partial result is not returned.
 */
#include "plate/kinetic_reads.hpp"

#include <limits>
#include <map>

namespace orvelant {
namespace {

struct Layout {
  std::size_t time = 0;
  std::optional<std::size_t> temperature;
  std::vector<std::size_t> well_columns;  // the cell index of each well
};

std::string quoted(std::string_view text) { return "\"" + std::string(trim_cell(text)) + "\""; }

// Fills wells and well_columns in step, so entry k of both is the same well; the row loop relies
// on this. A returned string is the error message, and its column numbers count from 1.
std::variant<Layout, std::string> header_layout(const CellRow& header, std::vector<WellTrace>& wells) {
  Layout layout;
  std::optional<std::size_t> time;
  std::map<WellName, std::size_t> seen;
  for (std::size_t c = 0; c < header.cells.size(); ++c) {
    const std::string& cell = header.cells[c];
    const std::size_t number = c + 1;
    if (trim_cell(cell).empty()) {
      if (c + 1 == header.cells.size()) break;  // a trailing delimiter
      return "column " + std::to_string(number) + " of the header has no name";
    }
    if (is_time_header(cell)) {
      if (time) return "two time columns (" + std::to_string(*time + 1) + " and " + std::to_string(number) + ")";
      time = c;
    } else if (is_temperature_header(cell) && !layout.temperature) {
      // Only the first temperature header is taken; a second one goes on to the well name test
      // below.
      layout.temperature = c;
    } else if (const auto well = parse_well_name(cell)) {
      if (const auto it = seen.find(*well); it != seen.end()) {
        return "well " + well_text(*well) + " heads columns " + std::to_string(it->second + 1) + " and " +
               std::to_string(number);
      }
      seen.emplace(*well, c);
      layout.well_columns.push_back(c);
      wells.push_back(WellTrace{*well, {}});
    } else {
      return "column " + std::to_string(number) + " is headed " + quoted(cell) +
             ", which is not a well name (A1 to P24), a time or a temperature";
    }
  }
  if (!time) return "no time column (a header named Time)";
  if (wells.empty()) return "no well columns";
  layout.time = *time;
  return layout;
}

}  // namespace

std::variant<KineticReads, PlateInputError> read_kinetic_reads(std::string_view file, std::string_view plate,
                                                               const CellText& text) {
  const std::string file_name(file);
  auto error = [&](std::size_t line, std::string message) {
    return PlateInputError{file_name, line, std::move(message)};
  };
  std::size_t r = 0;
  while (r < text.rows.size() && is_empty_row(text.rows[r])) ++r;
  if (r == text.rows.size()) return error(0, "no header row: the read is empty");
  KineticReads reads;
  reads.plate = plate;
  const CellRow& header = text.rows[r];
  const auto layout_or = header_layout(header, reads.wells);
  if (const auto* message = std::get_if<std::string>(&layout_or)) return error(header.line, *message);
  const Layout& layout = std::get<Layout>(layout_or);
  const std::size_t width = header.cells.size();
  for (const auto& w : reads.wells) {
    // One well that needs the larger plate makes the whole read a 384-well one; otherwise size
    // keeps its default.
    if (smallest_plate(w.well) == PlateSize::Wells384) reads.size = PlateSize::Wells384;
  }
  for (++r; r < text.rows.size(); ++r) {
    const CellRow& row = text.rows[r];
    if (is_empty_row(row)) continue;
    // Cells past the header are accepted as long as they are empty.
    for (std::size_t c = width; c < row.cells.size(); ++c) {
      if (!trim_cell(row.cells[c]).empty()) {
        return error(row.line, "a value in column " + std::to_string(c + 1) + ", beyond the header's " +
                                   std::to_string(width) + " columns");
      }
    }
    auto cell = [&](std::size_t c) -> std::string_view {
      return c < row.cells.size() ? std::string_view(row.cells[c]) : std::string_view();
    };
    const auto time = parse_time_cell(cell(layout.time), text.decimal_comma);
    if (!time) {
      return error(row.line, "the time " + quoted(cell(layout.time)) + " is not a time (seconds, mm:ss or h:mm:ss)");
    }
    // Negated so that an equal time or a NaN is refused along with an earlier one. The fits need
    // distinct times.
    if (!reads.times.empty() && !(*time > reads.times.back())) {
      return error(row.line, "the time goes backwards: " + std::string(trim_cell(cell(layout.time))) +
                                 " is not after the time of line " + std::to_string(reads.lines.back()));
    }
    reads.times.push_back(*time);
    reads.lines.push_back(row.line);
    if (layout.temperature) {
      const auto t = parse_number_cell(cell(*layout.temperature), text.decimal_comma);
      // A temperature that does not parse becomes NaN instead of an error, which keeps
      // temperatures as long as times.
      reads.temperatures.push_back(t ? *t : std::numeric_limits<double>::quiet_NaN());
    }
    for (std::size_t k = 0; k < reads.wells.size(); ++k) {
      const std::size_t c = layout.well_columns[k];
      const auto reading = parse_reading(cell(c), text.decimal_comma);
      if (!reading) {
        return error(row.line, "well " + well_text(reads.wells[k].well) + " (column " + std::to_string(c + 1) +
                                   ") holds " + quoted(cell(c)) + ", which is not a reading");
      }
      reads.wells[k].readings.push_back(*reading);
    }
  }
  if (reads.times.empty()) return error(header.line, "a header but no reads after it");
  return reads;
}

}  // namespace orvelant
