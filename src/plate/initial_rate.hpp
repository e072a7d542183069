#pragma once
// The initial rate of one well: the slope of its signal over the initial
// stretch that a straight line describes, with the quality flags.
//
// The rule, in order:
// 1. The usable points are the readings before the first one out of range or
//    at the reader's ceiling (any such reading flags the well `saturated`);
//    missing readings are skipped.
// 2. The window starts at the first usable point and takes K points (at
//    least 3; --rate-min-points). It grows one point at a time while a
//    straight line still describes it: the quadratic term of a quadratic fit
//    is not significant (t test, p >= 0.0001) and the line's residuals change
//    sign as often as noise would (runs test, z >= -3.09). The levels are
//    strict because every trace is tested once per point, and a window is
//    refused only when the window one point longer is refused too (a stray
//    last reading moves a quadratic term most).
// 3. A lag: when growing by the curvature test alone stops on a window that
//    steepens (its slope grows by more than a tenth across it), the start
//    moves one point on and the search is done again, now moving on at any
//    steepening refusal; the well is flagged `lag`. Step 2 then runs from
//    the start found.
// 4. `curved`: over the usable points from the window's start, the quadratic
//    term is significant and the slope falls by more than a fifth of the
//    line's slope (substrate depletion, product inhibition).
// 5. A fixed window (--window T1:T2) takes the usable points between T1 and
//    T2, both included, in place of steps 2 and 3; the flags `lag` and
//    `curved` still describe the trace as the rule finds it.
// 6. `few_points`: fewer than K points in the window; below 3 usable points
//    there is no rate at all. After the blank correction and the scale:
//    `noisy` (R-squared below 0.9 or the standard error above a quarter of
//    the rate) and `negative` (a rate below 0).

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plate/cell_values.hpp"

namespace orvelant {

struct RateOptions {
  std::size_t min_points = 4;
  std::optional<std::pair<double, double>> window;  // seconds, both ends included
  std::optional<double> ceiling;                    // readings at or above it are clipped
};

enum class RateFlag : unsigned { Lag = 1, Curved = 2, Saturated = 4, Noisy = 8, FewPoints = 16, Negative = 32 };

struct RateFlags {
  unsigned bits = 0;
  bool has(RateFlag f) const { return (bits & static_cast<unsigned>(f)) != 0; }
  void set(RateFlag f) { bits |= static_cast<unsigned>(f); }
  bool any() const { return bits != 0; }
};

// The names in the order lag, curved, saturated, noisy, few_points, negative.
std::vector<std::string_view> flag_names(RateFlags flags);
std::optional<RateFlag> parse_flag_name(std::string_view name);

struct WellRate {
  double rate = 0.0;     // signal per second (times the scale once corrected); NaN without a rate
  double rate_se = 0.0;  // from the line fit
  double t_start = 0.0;  // the window's first and last time
  double t_end = 0.0;
  std::size_t points = 0;
  double r_squared = 0.0;
  RateFlags flags;
};

// Steps 1 to 6 up to the blank correction: the raw slope and the flags lag,
// curved, saturated and few_points.
WellRate trace_slope(std::span<const double> times, std::span<const Reading> readings, const RateOptions& options);

// A blank has no initial stretch to find: the line through all its usable
// points (or the fixed window's), flagged saturated and few_points only.
WellRate blank_slope(std::span<const double> times, std::span<const Reading> readings, const RateOptions& options);

// (slope - blank) * scale, the standard error times |scale|; adds noisy and
// negative. The blank's own uncertainty is not added: it is shared by every
// well of the plate, not independent from well to well.
WellRate corrected_rate(WellRate slope, double blank, double scale);

}  // namespace orvelant
