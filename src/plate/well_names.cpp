/*
 * Converts between well text and a zero-based row with a one-based column, and picks the plate
 * size a well needs.
 */
#include "plate/well_names.hpp"

#include "plate/cell_values.hpp"

namespace orvelant {

std::optional<WellName> parse_well_name(std::string_view text) {
  const std::string_view t = trim_cell(text);
  if (t.size() < 2 || t.size() > 3) return std::nullopt;
  char letter = t[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'P') return std::nullopt;
  int column = 0;
  for (char c : t.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    // "b07" has row 1 and its column goes 0, then 7; "A0" ends at 0 and "A25" at 25, both refused
    // below.
    column = column * 10 + (c - '0');
  }
  if (column < 1 || column > 24) return std::nullopt;
  return WellName{letter - 'A', column};
}

std::string well_text(WellName well) {
  return std::string(1, static_cast<char>('A' + well.row)) + std::to_string(well.column);
}

PlateSize smallest_plate(WellName well) {
  return well.row < 8 && well.column <= 12 ? PlateSize::Wells96 : PlateSize::Wells384;
}

}  // namespace orvelant
