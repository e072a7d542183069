/*
 * Reads a plate map in either of two layouts into one list of wells, and looks wells up in it.
 * read_plate_map skips leading empty rows and lets the first filled row decide: a lone cell other
 * than well starts a set of grids, and anything else is taken as the header of a long table. Both
 * readers stop at the first error. Both also keep each well's values in step with the map's
 * columns, so values[k] belongs to columns[k] and role indexes either one. find_map_well depends
 * on an empty plate name meaning every plate.
 */
#include "plate/plate_map.hpp"

#include <map>
#include <utility>

#include "plate/cell_values.hpp"

namespace orvelant {
namespace {

using MapOrError = std::variant<PlateMap, PlateInputError>;

// A cell past the end of the row reads as empty, so callers can index short rows freely.
std::string_view cell_of(const CellRow& row, std::size_t c) {
  return c < row.cells.size() ? trim_cell(row.cells[c]) : std::string_view();
}

// The number of cells up to the last one that is not empty.
std::size_t used_width(const CellRow& row) {
  std::size_t n = row.cells.size();
  while (n > 0 && cell_of(row, n - 1).empty()) --n;
  return n;
}

// A grid's header: an empty or any first cell, then 1, 2, ... N. 0 when the
// row is not such a header.
std::size_t grid_header_columns(const CellRow& row) {
  const std::size_t n = used_width(row);
  if (n < 2) return 0;
  for (std::size_t c = 1; c < n; ++c) {
    // Compared as text, so 01 or 1.0 does not pass for 1.
    if (cell_of(row, c) != std::to_string(c)) return 0;
  }
  // The first cell is not counted: an empty corner followed by 1 to 12 has a used width of 13 and
  // gives 12.
  return n - 1;
}

// A lone cell reading well is the header of a long table that only lists wells, so it must not be
// taken for a grid's name.
bool names_a_grid(const CellRow& row) { return used_width(row) == 1 && header_key(cell_of(row, 0)) != "well"; }

// Gives a zero-based row index in either case: A is 0, h is 7, P is 15. Letters past P are
// returned as well; read_grid_map refuses them by checking the order.
std::optional<int> row_letter(std::string_view cell) {
  if (cell.size() != 1) return std::nullopt;
  char c = cell[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c < 'A' || c > 'Z') return std::nullopt;
  return c - 'A';
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Sorts the header's columns into well, plate and values, in whatever order they come, then makes
// one entry per filled row. rows[r] must be the header.
MapOrError read_long_map(const std::string& file, const std::vector<CellRow>& rows, std::size_t r) {
  auto error = [&](std::size_t line, std::string message) { return PlateInputError{file, line, std::move(message)}; };
  const CellRow& header = rows[r];
  std::optional<std::size_t> well_column;
  std::optional<std::size_t> plate_column;
  std::vector<std::size_t> value_columns;
  PlateMap map;
  for (std::size_t c = 0; c < header.cells.size(); ++c) {
    const std::string name(cell_of(header, c));
    const std::string key = header_key(name);
    if (key == "well") {
      if (well_column) return error(header.line, "two well columns");
      well_column = c;
    } else if (key == "plate") {
      if (plate_column) return error(header.line, "two plate columns");
      plate_column = c;
    } else {
      // The index counts value columns, not cells, so it is taken before the push: the headers
      // well, plate, dose, role give 1. A later column also named role stays an ordinary variable.
      if (key == "role" && !map.role) map.role = map.columns.size();
      value_columns.push_back(c);
      map.columns.push_back(name);
    }
  }
  if (!well_column) return error(header.line, "no well column (a header named well) and no grid");
  // A column without a name is dropped when it holds nothing (a trailing
  // delimiter); one that holds values is refused below.
  std::vector<bool> unnamed(map.columns.size());
  for (std::size_t k = 0; k < map.columns.size(); ++k) unnamed[k] = map.columns[k].empty();
  // Keyed by plate and well, so a well may have one entry for every plate and another for a
  // particular plate.
  std::map<std::pair<std::string, WellName>, std::size_t> seen;
  for (++r; r < rows.size(); ++r) {
    const CellRow& row = rows[r];
    if (is_empty_row(row)) continue;
    if (row.cells.size() > header.cells.size() && used_width(row) > header.cells.size()) {
      return error(row.line, "a value beyond the header's " + std::to_string(header.cells.size()) + " columns");
    }
    const std::string_view name = cell_of(row, *well_column);
    const auto well = parse_well_name(name);
    if (!well) return error(row.line, "the well " + quoted(name) + " is not a well name (A1 to P24)");
    // Without a plate column, or with its cell empty, the entry applies to every plate.
    MapWell entry{std::string(plate_column ? cell_of(row, *plate_column) : std::string_view()), *well, {}, row.line};
    for (std::size_t k = 0; k < value_columns.size(); ++k) {
      const std::string_view value = cell_of(row, value_columns[k]);
      if (unnamed[k] && !value.empty()) {
        return error(row.line, "column " + std::to_string(value_columns[k] + 1) + " holds " + quoted(value) +
                                   " but its header has no name");
      }
      entry.values.emplace_back(value);
    }
    // emplace leaves an existing entry alone, so on a duplicate it->second is still the line that
    // named the well first.
    const auto [it, fresh] = seen.emplace(std::pair{entry.plate, *well}, row.line);
    if (!fresh) {
      return error(row.line, "well " + well_text(*well) + (entry.plate.empty() ? "" : " of plate " + entry.plate) +
                                 " is in the map twice (lines " + std::to_string(it->second) + " and " +
                                 std::to_string(row.line) + ")");
    }
    map.wells.push_back(std::move(entry));
  }
  // Unnamed columns are empty by now: leave them out.
  for (std::size_t k = map.columns.size(); k-- > 0;) {
    if (!unnamed[k]) continue;
    // Working from the last column down keeps the lower indexes valid while columns and values are
    // erased together.
    map.columns.erase(map.columns.begin() + static_cast<std::ptrdiff_t>(k));
    for (auto& w : map.wells) w.values.erase(w.values.begin() + static_cast<std::ptrdiff_t>(k));
    // With the columns dose, an unnamed one and role, removing index 1 moves role from 2 to 1.
    if (map.role && *map.role > k) --*map.role;
  }
  return map;
}

struct Grid {
  std::string name;
  std::size_t columns = 0;
  std::vector<std::pair<std::size_t, std::vector<std::string>>> rows;  // line, values of columns 1..N
};

// Collects and checks whole grids first, then joins them well by well. The caller starts it on a
// grid's name, so grids is not empty when its front is read after the loop.
MapOrError read_grid_map(const std::string& file, const std::vector<CellRow>& rows, std::size_t r) {
  auto error = [&](std::size_t line, std::string message) { return PlateInputError{file, line, std::move(message)}; };
  std::vector<Grid> grids;
  while (r < rows.size()) {
    if (is_empty_row(rows[r])) {
      ++r;
      continue;
    }
    const CellRow& title = rows[r];
    if (!names_a_grid(title)) {
      return error(title.line, "a grid's name (a line of one cell) expected, found " +
                                   std::to_string(used_width(title)) + " cells");
    }
    Grid grid{std::string(cell_of(title, 0)), 0, {}};
    for (const auto& g : grids) {
      // Names are compared exactly, so Dose and dose are two grids.
      if (g.name == grid.name) return error(title.line, "the grid " + quoted(grid.name) + " is in the map twice");
    }
    ++r;
    while (r < rows.size() && is_empty_row(rows[r])) ++r;
    if (r == rows.size()) return error(title.line, "the grid " + quoted(grid.name) + " has no header after its name");
    const CellRow& head = rows[r];
    grid.columns = grid_header_columns(head);
    if (grid.columns != 12 && grid.columns != 24) {
      return error(head.line, "the header of grid " + quoted(grid.name) +
                                  " is not the column numbers 1 to 12 or 1 to 24" +
                                  (grid.columns ? " (it runs 1 to " + std::to_string(grid.columns) + ")" : ""));
    }
    // The join below uses one row and column index for every grid, so their sizes must agree.
    if (!grids.empty() && grids.front().columns != grid.columns) {
      return error(head.line, "the grid " + quoted(grid.name) + " has " + std::to_string(grid.columns) +
                                  " columns, the grid " + quoted(grids.front().name) + " " +
                                  std::to_string(grids.front().columns));
    }
    const std::size_t expected_rows = grid.columns == 12 ? 8 : 16;
    const std::string last_letter(1, static_cast<char>('A' + expected_rows - 1));
    for (++r; r < rows.size() && !is_empty_row(rows[r]); ++r) {
      const CellRow& row = rows[r];
      const auto letter = row_letter(cell_of(row, 0));
      // A row of only its letter is a row of empty cells while letters are
      // due; otherwise a line of one cell names the next grid.
      const bool letter_due =
          letter && static_cast<std::size_t>(*letter) == grid.rows.size() && grid.rows.size() < expected_rows;
      // With A and B read, a lone C is an empty third row. A lone Dose, or a lone C once the grid
      // is full, ends this grid and is read as the next one's name.
      if (!letter_due && names_a_grid(row)) break;
      if (!letter || static_cast<std::size_t>(*letter) != grid.rows.size()) {
        return error(row.line, "row " + std::to_string(grid.rows.size() + 1) + " of grid " + quoted(grid.name) +
                                   " is headed " + quoted(cell_of(row, 0)) + ", not " +
                                   std::string(1, static_cast<char>('A' + grid.rows.size())));
      }
      if (grid.rows.size() == expected_rows) {
        return error(row.line, "the grid " + quoted(grid.name) + " has more than " + std::to_string(expected_rows) +
                                   " rows (A to " + last_letter + ")");
      }
      // The extra one is the cell with the row letter.
      if (used_width(row) > grid.columns + 1) {
        return error(row.line, "row " + std::string(cell_of(row, 0)) + " of grid " + quoted(grid.name) +
                                   " has a value beyond column " + std::to_string(grid.columns));
      }
      std::vector<std::string> values;
      for (std::size_t c = 1; c <= grid.columns; ++c) values.emplace_back(cell_of(row, c));
      grid.rows.emplace_back(row.line, std::move(values));
    }
    // An empty row also ends a grid, so a gap between its letters shows up here as too few rows.
    if (grid.rows.size() != expected_rows) {
      return error(head.line, "the grid " + quoted(grid.name) + " has " + std::to_string(grid.rows.size()) +
                                  " rows; a " + std::to_string(grid.columns) + "-column grid has " +
                                  std::to_string(expected_rows) + " (A to " + last_letter + ")");
    }
    grids.push_back(std::move(grid));
  }
  PlateMap map;
  for (std::size_t g = 0; g < grids.size(); ++g) {
    map.columns.push_back(grids[g].name);
    if (header_key(grids[g].name) == "role" && !map.role) map.role = g;
  }
  const std::size_t nrows = grids.front().rows.size();
  const std::size_t ncols = grids.front().columns;
  for (std::size_t row = 0; row < nrows; ++row) {
    for (std::size_t col = 0; col < ncols; ++col) {
      // Rows count from 0 and columns from 1, so row 1 and col 0 make well B1. The empty plate
      // lets the entry serve every plate.
      MapWell entry{{}, WellName{static_cast<int>(row), static_cast<int>(col + 1)}, {}, 0};
      bool any = false;
      for (const auto& grid : grids) {
        const std::string& value = grid.rows[row].second[col];
        // Tested before any is updated, so the line kept is that of the first grid with a value
        // for this well.
        if (!value.empty() && !any) entry.line = grid.rows[row].first;
        any = any || !value.empty();
        // Empty values are pushed too, or the later ones would slip to the wrong column.
        entry.values.push_back(value);
      }
      if (any) map.wells.push_back(std::move(entry));
    }
  }
  return map;
}

}  // namespace

std::variant<PlateMap, PlateInputError> read_plate_map(std::string_view file, const CellText& text) {
  const std::string file_name(file);
  const auto& rows = text.rows;
  std::size_t r = 0;
  while (r < rows.size() && is_empty_row(rows[r])) ++r;
  if (r == rows.size()) return PlateInputError{file_name, 0, "the map is empty"};
  if (names_a_grid(rows[r])) return read_grid_map(file_name, rows, r);
  return read_long_map(file_name, rows, r);
}

// An entry for this very plate wins wherever it stands, so the search goes on after finding one
// for every plate. Returns null when there is neither. The pointer leads into map.wells and is
// valid only while that vector is unchanged.
const MapWell* find_map_well(const PlateMap& map, std::string_view plate, WellName well) {
  const MapWell* any_plate = nullptr;
  for (const auto& w : map.wells) {
    if (w.well != well) continue;
    if (w.plate == plate) return &w;
    if (w.plate.empty()) any_plate = &w;
  }
  return any_plate;
}

bool is_blank_role(std::string_view role) {
  const std::string key = header_key(role);
  return key == "blank" || key == "empty";
}

}  // namespace orvelant
