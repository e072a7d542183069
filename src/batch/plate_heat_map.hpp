#pragma once
// A plate's rates as the report shows them: an inline SVG grid of its wells
// (8 x 12 or 16 x 24), each shaded by its rate on a colour-blind-safe
// sequential scale with the scale's legend; blanks, wells only one side has
// and wells without a rate drawn with a pattern or a mark of their own, not
// by colour alone; flagged wells marked and listed in a table under it.

#include <cstddef>
#include <string>

#include "plate/plate_rates.hpp"

namespace orvelant::batch {

// The plate's figure and its table of flagged wells, as a part of the page;
// index (from 0) numbers it and keeps its ids apart from the other plates'.
std::string plate_heat_map(const PlateRates& plate, std::size_t index);

}  // namespace orvelant::batch
