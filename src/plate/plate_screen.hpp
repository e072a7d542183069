#pragma once
// A screen: the rates of one or more plates as a table of data sets. The
// wells that are not blanks, with the map's columns beside their rates, in
// groups by the map's columns (compound, when the map has one and no other
// is asked for); each row keeps its rate's standard error and the well it
// came from, and a group names the wells it leaves out and why.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "plate/initial_rate.hpp"
#include "plate/plate_rates.hpp"

namespace orvelant {

struct ScreenOptions {
  std::vector<std::string> by;  // empty: compound when the map has it, else one group
  RateFlags drop;               // a well with any of these flags is left out
  bool decimal_comma = false;   // the map's numbers
};

struct ScreenGroup {
  std::vector<std::string> key;      // the by columns' values
  std::vector<double> s, i, v, se;   // i empty when the map has no inhibitor column
  std::vector<std::string> wells;    // "plate:well" of each row
  std::vector<std::string> plates;   // the plates of its rows, in the order met
  std::vector<std::string> dropped;  // "plate:well (flag,...)" left out by --drop-flagged
  std::vector<std::string> unusable; // "plate:well (why)": no rate, or no substrate or inhibitor number
};

struct PlateScreen {
  std::vector<std::string> by;
  std::string substrate;
  std::optional<std::string> inhibitor;
  std::vector<ScreenGroup> groups;  // in the order their first well is met
};

// The map's columns are the ones every plate's wells carry. A usage problem
// (no substrate column, a --by column the map lacks) as its message.
std::variant<PlateScreen, std::string> plate_screen(const std::vector<PlateRates>& plates,
                                                    const std::vector<std::string>& columns,
                                                    const ScreenOptions& options);

// "plate:well" as the results name a well.
std::string screen_well_name(const std::string& plate, WellName well);

}  // namespace orvelant
