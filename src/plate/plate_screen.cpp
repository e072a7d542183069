/*
 * Turns the plates' rates into data sets: a well that is not a blank goes to the group its key
 * columns name, and there becomes a row or is listed as left out. Column roles and by names are
 * settled first, so a usage problem ends the work before a well is looked at. The wells are then
 * taken in one pass, plate by plate, which fixes the order of groups and rows. A row goes into its
 * group's parallel vectors in one step, so one index means the same well in each of them that is
 * filled.
 */
#include "plate/plate_screen.hpp"

#include <algorithm>
#include <cmath>

#include "data/table.hpp"
#include "io/text_helpers.hpp"

namespace orvelant {
namespace {

constexpr std::string_view kPlateColumn = "plate";
constexpr std::string_view kCompoundColumn = "compound";

std::optional<std::size_t> role_column(const std::vector<std::string>& columns, ColumnRole role) {
  for (std::size_t k = 0; k < columns.size(); ++k) {
    if (names_role(columns[k], role)) return k;
  }
  return std::nullopt;
}

std::optional<std::size_t> named_column(const std::vector<std::string>& columns, std::string_view name) {
  for (std::size_t k = 0; k < columns.size(); ++k) {
    if (header_word(columns[k]) == header_word(name)) return k;
  }
  return std::nullopt;
}

// Where a group column's value comes from: a map column, or the plate's name.
struct KeyColumn {
  std::optional<std::size_t> column;  // none: the plate
};

std::string flag_list(RateFlags flags) {
  std::string s;
  for (std::string_view name : flag_names(flags)) s += (s.empty() ? "" : ",") + std::string(name);
  return s;
}

// A well with fewer values than the map has columns gives an empty cell here instead of a read
// past its end.
std::string cell_of(const PlateWell& w, std::size_t k) { return k < w.values.size() ? w.values[k] : std::string(); }

}  // namespace

std::string screen_well_name(const std::string& plate, WellName well) { return plate + ":" + well_text(well); }

std::variant<PlateScreen, std::string> plate_screen(const std::vector<PlateRates>& plates,
                                                    const std::vector<std::string>& columns,
                                                    const ScreenOptions& options) {
  PlateScreen screen;
  const std::optional<std::size_t> s = role_column(columns, ColumnRole::Substrate);
  if (!s) return std::string("the map has no substrate column (a column headed substrate, s, [S] or conc)");
  screen.substrate = columns[*s];
  const std::optional<std::size_t> i = role_column(columns, ColumnRole::Inhibitor);
  if (i) screen.inhibitor = columns[*i];

  std::vector<KeyColumn> keys;
  screen.by = options.by;
  if (screen.by.empty()) {
    if (auto c = named_column(columns, kCompoundColumn)) screen.by.push_back(columns[*c]);
  }
  for (const std::string& name : screen.by) {
    if (auto c = named_column(columns, name)) {
      keys.push_back({c});
    } else if (header_word(name) == kPlateColumn) {
      // Reached when the map has no plate column of its own; such a column wins over the plate's
      // name.
      keys.push_back({std::nullopt});
    } else {
      std::string list;
      for (const std::string& c : columns) list += (list.empty() ? "" : ", ") + quoted_text(c);
      return "--by " + quoted_text(name) + ": the map has no column of that name; its columns are " + list;
    }
  }

  for (const PlateRates& plate : plates) {
    for (const PlateWell& w : plate.wells) {
      if (w.blank) continue;
      std::vector<std::string> key;
      for (const KeyColumn& k : keys) key.push_back(k.column ? cell_of(w, *k.column) : plate.plate);
      auto g = std::find_if(screen.groups.begin(), screen.groups.end(),
                            [&key](const ScreenGroup& x) { return x.key == key; });
      if (g == screen.groups.end()) {
        // The group is made before the well is judged, so one whose wells are all left out still
        // appears, with its reasons.
        screen.groups.push_back({key, {}, {}, {}, {}, {}, {}, {}, {}});
        // push_back may move the groups in memory, so the iterator is taken afresh.
        g = screen.groups.end() - 1;
      }
      const std::string name = screen_well_name(plate.plate, w.well);
      const std::optional<double> sv = cell_number(cell_of(w, *s), options.decimal_comma);
      // Without an inhibitor column the value is 0, so the number test below can then fail on the
      // substrate alone.
      const std::optional<double> iv = i ? cell_number(cell_of(w, *i), options.decimal_comma) : 0.0;
      if (!std::isfinite(w.rate.rate)) {
        g->unusable.push_back(name + " (no rate)");
        continue;
      }
      if (!sv || !iv) {
        g->unusable.push_back(name + " (no " + (sv ? *screen.inhibitor : screen.substrate) + " number)");
        continue;
      }
      if ((w.rate.flags.bits & options.drop.bits) != 0) {
        // Names just the flags that caused the drop: bits 0b011 against a drop set of 0b010 list
        // the second flag and not the first.
        g->dropped.push_back(name + " (" + flag_list(RateFlags{w.rate.flags.bits & options.drop.bits}) + ")");
        continue;
      }
      g->s.push_back(*sv);
      if (i) g->i.push_back(*iv);
      g->v.push_back(w.rate.rate);
      g->se.push_back(w.rate.rate_se);
      g->wells.push_back(name);
      if (std::find(g->plates.begin(), g->plates.end(), plate.plate) == g->plates.end()) g->plates.push_back(plate.plate);
    }
  }
  return screen;
}

}  // namespace orvelant
