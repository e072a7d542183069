#pragma once
// Axes of the figures: ranges widened to "nice" tick values (1, 2 or 5
// times a power of ten), on a linear or a logarithmic scale, and the texts
// of numbers, without the locale.

#include <string>
#include <string_view>
#include <vector>

namespace orvelant::batch {

struct AxisTick {
  double value;
  std::string label;  // the value in its shortest decimal form
};

struct Axis {
  double lo = 0;
  double hi = 1;
  std::vector<AxisTick> ticks;  // from lo to hi, both included
  bool log = false;             // values placed by their logarithm
};

// The smallest nice step that covers [lo, hi] in at most max_intervals
// steps, the range widened to whole steps. Non-finite ends count as 0; an
// empty range is widened around its value first. Every label is in one
// notation: all in exponent form when any needs it.
Axis nice_axis(double lo, double hi, int max_intervals);

// A logarithmic axis over positive [lo, hi]: whole decades (every second or
// more when there would be more than max_intervals), or 1, 2 and 5 in each
// decade when the range spans at most two. A bad end takes the other's value.
Axis log_axis(double lo, double hi, int max_intervals);

// A value for reading: `digits` significant digits, nan, inf or -inf.
std::string display_number(double v, int digits);

// A coordinate with two decimals (hundredths rounded half away from zero);
// never "-0.00".
std::string coordinate(double v);
void append_coordinate(std::string& out, double v);

}  // namespace orvelant::batch
