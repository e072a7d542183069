/*
 * Turns a plate map and its read files into fitting jobs, warnings and a per-well CSV table.
 * read_plates takes the map first, since the rates of each plate need it, and a refused map ends
 * the work with a single refused job. Each read file is then rated on its own, and a refused one
 * becomes a job without stopping the others. The rated plates are screened together into groups,
 * and each group becomes a job with notes on the wells behind it.
 */
#include "batch/plate_input.hpp"

#include <cmath>
#include <filesystem>
#include <variant>

#include "batch/ordered_pool.hpp"
#include "batch/result_text.hpp"
#include "io/text_file.hpp"
#include "plate/kinetic_reads.hpp"
#include "plate/plate_map.hpp"
#include "plate/plate_rates.hpp"
#include "plate/plate_screen.hpp"
#include "plate/plate_text.hpp"

namespace orvelant::batch {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kWellsNamed = 12;  // wells a note names before "..."

// The file's rows of cells, or the error naming it.
std::variant<CellText, PlateInputError> cells_of_file(const std::string& path, const TableConfig& tables) {
  // Read whole (a plate's reads are a few thousand cells), its lines bounded
  // as a data file's, so that a file of zeros is refused at its first line.
  const FileBytes read = read_file_bytes(fs::path(path), kLongestLine);
  // Tested before the bytes, so that an overlong line is reported as such. The error's line stays
  // 0 because the message already names it; refused_file would otherwise put a second "line N: "
  // in front.
  if (read.long_line > 0) {
    return PlateInputError{path, 0, "line " + std::to_string(read.long_line) + " is longer than 1 MiB (" +
                                        std::to_string(kLongestLine) + " bytes): no table of reads holds such a line"};
  }
  if (!read.bytes) return PlateInputError{path, 0, read.why};
  if (read.bytes->empty()) return PlateInputError{path, 0, "the file is empty"};
  return read_cell_text(path, *read.bytes, {tables.delimiter, tables.decimal_comma});
}

// A refused file as a job: the results name the file, the message its line.
Job refused_file(const PlateInputError& e) {
  const std::string what = e.line > 0 ? "line " + std::to_string(e.line) + ": " + e.message : e.message;
  return {{e.file, e.file, std::nullopt}, what, {}, e.file};
}

// Runs on several threads at once with the same map, so it must do no more than read map, plates
// and tables.
std::variant<PlateRates, PlateInputError> rates_of(const std::string& path, const PlateMap& map,
                                                   const PlateConfig& plates, const TableConfig& tables) {
  auto text = cells_of_file(path, tables);
  if (auto* e = std::get_if<PlateInputError>(&text)) return *e;
  auto reads = read_kinetic_reads(path, plate_name_of(path), std::get<CellText>(text));
  if (auto* e = std::get_if<PlateInputError>(&reads)) return *e;
  return plate_rates(std::get<KineticReads>(reads), map, plates.rate, plates.scale);
}

std::string flags_cell(RateFlags flags) {
  std::string s;
  for (std::string_view name : flag_names(flags)) s += (s.empty() ? "" : ";") + std::string(name);
  return s;
}

std::string number_cell(double v) { return std::isfinite(v) ? csv_number(v) : ""; }

// The fields must keep the order of the header in read_plates, with one value for each map column.
// A well without a finite rate leaves its rate, error, times and r_squared empty but keeps its
// points and flags, which can still tell why.
void add_rate_rows(const PlateRates& plate, std::string& csv) {
  for (const PlateWell& w : plate.wells) {
    csv += csv_field(plate.plate) + "," + well_text(w.well);
    for (const std::string& v : w.values) csv += "," + csv_field(v);
    const WellRate& r = w.rate;
    const bool rated = std::isfinite(r.rate);
    csv += "," + number_cell(r.rate) + "," + (rated ? number_cell(r.rate_se) : "") + "," +
           (rated ? number_cell(r.t_start) : "") + "," + (rated ? number_cell(r.t_end) : "") + "," +
           std::to_string(r.points) + "," + (rated ? number_cell(r.r_squared) : "") + "," +
           csv_field(flags_cell(r.flags)) + "\r\n";
  }
}

std::string names_text(const std::vector<std::string>& names) {
  std::string s;
  for (std::size_t k = 0; k < names.size() && k < kWellsNamed; ++k) s += (k ? ", " : "") + names[k];
  return names.size() > kWellsNamed ? s + ", ..." : s;
}

std::string count_of(std::size_t n, const char* one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

// The group's vectors are copied, not moved, because read_plates still looks at g.s afterwards.
// Each key value is paired with the column of the same position in screen.by, which must be at
// least as long.
std::shared_ptr<TableGroupJob> group_job(const PlateScreen& screen, const ScreenGroup& g) {
  auto job = std::make_shared<TableGroupJob>();
  for (std::size_t k = 0; k < g.key.size(); ++k) job->group.emplace_back(screen.by[k], g.key[k]);
  job->s = g.s;
  job->i = g.i;
  job->v = g.v;
  job->se = g.se;
  job->notes.push_back("plate" + std::string(g.plates.size() == 1 ? " " : "s ") + names_text(g.plates) + "; " +
                       count_of(g.wells.size(), "well") + ": " + names_text(g.wells));
  if (!g.dropped.empty()) {
    job->notes.push_back(count_of(g.dropped.size(), "well") + " left out by --drop-flagged: " + names_text(g.dropped));
  }
  if (!g.unusable.empty()) {
    job->notes.push_back(count_of(g.unusable.size(), "well") + " left out: " + names_text(g.unusable));
  }
  return job;
}

}  // namespace

// Only the last extension goes: "runs/p1.raw.csv" gives "p1.raw". Files of the same name in two
// folders give the same plate name.
std::string plate_name_of(const std::string& path) { return fs::path(path).stem().string(); }

PlateInput read_plates(const PlateConfig& plates, const TableConfig& tables, unsigned threads) {
  PlateInput input;
  auto map_text = cells_of_file(plates.map, tables);
  if (auto* e = std::get_if<PlateInputError>(&map_text)) {
    input.jobs.push_back(refused_file(*e));
    return input;
  }
  const bool map_commas = std::get<CellText>(map_text).decimal_comma;
  auto read_map = read_plate_map(plates.map, std::get<CellText>(map_text));
  if (auto* e = std::get_if<PlateInputError>(&read_map)) {
    input.jobs.push_back(refused_file(*e));
    return input;
  }
  const PlateMap& map = std::get<PlateMap>(read_map);

  input.rates_csv = "plate,well";
  for (const std::string& c : map.columns) input.rates_csv += "," + csv_field(c);
  input.rates_csv += ",rate,rate_se,t_start,t_end,points,r_squared,flags\r\n";
  std::vector<PlateRates> rated;
  // The first function does the work on the threads; the second appends to input and rated without
  // a lock, so its calls must not overlap. There the rows and warnings are taken before p is moved
  // away.
  run_ordered<std::variant<PlateRates, PlateInputError>>(
      plates.reads.size(), threads, [&](std::size_t k) { return rates_of(plates.reads[k], map, plates, tables); },
      [&](std::size_t, std::variant<PlateRates, PlateInputError> r) {
        if (auto* e = std::get_if<PlateInputError>(&r)) {
          input.jobs.push_back(refused_file(*e));
          return;
        }
        PlateRates& p = std::get<PlateRates>(r);
        for (const PlateWarning& w : p.warnings) input.warnings.push_back(describe(w));
        add_rate_rows(p, input.rates_csv);
        rated.push_back(std::move(p));
      });
  if (rated.empty() || plates.rates_only) return input;

  // The screen is made before rated is moved into input.plates, as the move leaves nothing to
  // group.
  auto screen = plate_screen(rated, map.columns, {tables.by, plates.drop, map_commas});
  input.plates = std::move(rated);
  if (auto* why = std::get_if<std::string>(&screen)) {
    input.usage = plates.map + ": " + *why;
    return input;
  }
  const PlateScreen& s = std::get<PlateScreen>(screen);
  for (const ScreenGroup& g : s.groups) {
    auto job = group_job(s, g);
    // A law of the inhibitor alone fits the wells' rates against their inhibitor.
    if (tables.choice.x1_is_inhibitor() && !job->i.empty()) {
      job->s = std::move(job->i);
      job->i.clear();
    }
    // The name is taken while job still owns the group, and after any exchange of s and i; the
    // next line moves job away.
    const std::string figure = group_figure_name(plates.map, *job);
    Job j{{plates.map, plates.map, std::nullopt}, std::nullopt, std::move(job), figure};
    // A group without usable wells stays in the list as a refusal, so it is not silently missing
    // from the results.
    if (g.s.empty()) j.refusal = "the group has no usable wells";
    input.jobs.push_back(std::move(j));
  }
  return input;
}

}  // namespace orvelant::batch
