#pragma once
// The character-cell plot of observed and fitted Y against X1.

#include <span>
#include <string>
#include <string_view>

#include "io/line_writer.hpp"

namespace orvelant {

void plot2scrn(LineWriter& out, std::string_view title, std::span<const double> x1, std::span<const double> y1,
               std::span<const double> ycalc);

// Compact label text of a number, 25 characters, blank-padded: 0.525 gives
// .525, 0.05 gives .5E-1, 1050000 gives .105E7.
std::string real2str(double v);

}  // namespace orvelant
