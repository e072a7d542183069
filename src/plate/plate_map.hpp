#pragma once
// The plate map: what each well holds. Two forms, told apart by the first
// rows: a long table (a header with a `well` column, perhaps a `plate` column,
// and any others), or grids, one per variable: a line naming the variable, a
// header of the column numbers 1 to 12 (or 24), then one row per row letter
// A to H (or P).

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "plate/cell_rows.hpp"
#include "plate/well_names.hpp"

namespace orvelant {

struct MapWell {
  std::string plate;  // empty: the well of every plate
  WellName well;
  std::vector<std::string> values;  // one per column of the map, trimmed
  std::size_t line = 0;             // where the map names the well (its first grid row)
};

struct PlateMap {
  std::vector<std::string> columns;  // the variables, without well and plate
  std::vector<MapWell> wells;        // in the map's order
  std::optional<std::size_t> role;   // the column named role, if any
};

// Refused, with the file and the line: a long table without a well column,
// an unknown well name, a well (of one plate) twice, a column without a name
// that holds values; a grid whose header is not 1 to 12 or 1 to 24, whose row
// letters do not run A to H (or P) in order, with a value beyond its columns,
// of another size than the grids before it, or a variable named twice. A
// grid's empty cell leaves the variable empty for that well; a well empty in
// every grid is not in the map.
std::variant<PlateMap, PlateInputError> read_plate_map(std::string_view file, const CellText& text);

// The well's entry for that plate: its own, or the one for every plate.
const MapWell* find_map_well(const PlateMap& map, std::string_view plate, WellName well);

// A role of "blank" or "empty" (any case).
bool is_blank_role(std::string_view role);

}  // namespace orvelant
