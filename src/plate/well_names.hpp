#pragma once
// Well names: a row letter A to P and a column 1 to 24 ("B7", "B07"), the
// 96-well plate (8 x 12) and the 384-well plate (16 x 24).

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace orvelant {

struct WellName {
  int row = 0;     // 0 for A
  int column = 1;  // 1-based
  auto operator<=>(const WellName&) const = default;
};

enum class PlateSize { Wells96, Wells384 };

inline int plate_rows(PlateSize size) { return size == PlateSize::Wells96 ? 8 : 16; }
inline int plate_columns(PlateSize size) { return size == PlateSize::Wells96 ? 12 : 24; }

// A letter A to P (either case), then one or two digits naming 1 to 24;
// blanks around it are allowed. nullopt for anything else.
std::optional<WellName> parse_well_name(std::string_view text);

// "A1", "P24": the letter and the column without a leading zero.
std::string well_text(WellName well);

// The smallest plate that holds the well.
PlateSize smallest_plate(WellName well);

}  // namespace orvelant
