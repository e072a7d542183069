#include "plate/initial_rate.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "plate/line_fits.hpp"

namespace orvelant {
namespace {

// Each trace is tested once per point it grows by; a strict level keeps a
// straight trace from stopping early by chance (at 0.001 one clean trace in
// a hundred did, and half of those looked like a lag).
constexpr double kGrowthP = 1e-4;
// The whole read is tested once.
constexpr double kCurvedP = 0.001;
// One-sided 0.001 of the normal distribution: far fewer runs than noise gives.
constexpr double kRunsZ = -3.09;
// A stop on curvature is a lag when the refused window steepens by a tenth
// of its slope, so that chance curvature in a long window is not taken for
// one.
constexpr double kLagSteepening = 0.10;
// Depletion worth a flag: the slope falls across the read by a fifth of the
// line's slope; less is what every real read shows.
constexpr double kCurvedFall = 0.20;
// A line's standard error needs a third point.
constexpr std::size_t kFewestPoints = 3;

constexpr std::array<std::pair<RateFlag, std::string_view>, 6> kFlagNames{{{RateFlag::Lag, "lag"},
                                                                           {RateFlag::Curved, "curved"},
                                                                           {RateFlag::Saturated, "saturated"},
                                                                           {RateFlag::Noisy, "noisy"},
                                                                           {RateFlag::FewPoints, "few_points"},
                                                                           {RateFlag::Negative, "negative"}}};

struct Usable {
  std::vector<double> t;
  std::vector<double> y;
  bool saturated = false;
};

Usable usable_points(std::span<const double> times, std::span<const Reading> readings,
                     const std::optional<double>& ceiling) {
  Usable u;
  for (std::size_t i = 0; i < times.size() && i < readings.size(); ++i) {
    const Reading& r = readings[i];
    if (r.state == PointState::OutOfRange || (r.state == PointState::Value && ceiling && r.value >= *ceiling)) {
      u.saturated = true;
      break;
    }
    if (r.state == PointState::Missing) continue;
    u.t.push_back(times[i]);
    u.y.push_back(r.value);
  }
  return u;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The line through points [first, last] as a rate without flags.
WellRate line_rate(const Usable& u, std::size_t first, std::size_t last) {
  WellRate rate;
  rate.points = last - first + 1;
  rate.t_start = u.t[first];
  rate.t_end = u.t[last];
  if (rate.points < 2) {
    rate.rate = rate.rate_se = rate.r_squared = kNaN;
    return rate;
  }
  const std::size_t n = rate.points;
  const LineFit fit = fit_line(std::span(u.t).subspan(first, n), std::span(u.y).subspan(first, n));
  rate.rate = fit.slope;
  rate.rate_se = fit.slope_se;
  rate.r_squared = fit.r_squared;
  return rate;
}

struct Growth {
  std::size_t last = 0;                  // the window's last point
  std::optional<CurvatureTest> stopper;  // the curvature that refused the next window
};

enum class Tests { CurvatureOnly, CurvatureAndRuns };

// Step 2 from point `first`: the last point of the longest window a line
// still describes, and the curvature if that is what stopped it. The search
// for a lag asks the curvature alone: a runs test refuses a lag's window
// earlier, before its curvature is clear enough to say it is one.
//
// A window is refused only when the one a point longer is refused too: the
// newest point is the one that moves a quadratic term most, and a single
// stray reading there must not end a straight window.
Growth grow_window(const Usable& u, std::size_t first, std::size_t k, Tests tests) {
  struct Verdict {
    bool refused = false;
    std::optional<CurvatureTest> curved;
  };
  auto judge = [&](std::size_t last) {
    const std::size_t n = last - first + 1;
    const auto t = std::span(u.t).subspan(first, n);
    const auto y = std::span(u.y).subspan(first, n);
    const CurvatureTest curvature = test_curvature(t, y);
    if (curvature.p < kGrowthP) return Verdict{true, curvature};
    return Verdict{tests == Tests::CurvatureAndRuns && residual_runs_z(t, y) < kRunsZ, std::nullopt};
  };
  Growth g{first + k - 1, std::nullopt};
  for (std::size_t next = g.last + 1; next < u.t.size(); ++next) {
    const Verdict verdict = judge(next);
    if (verdict.refused && (next + 1 == u.t.size() || judge(next + 1).refused)) {
      g.stopper = verdict.curved;
      return g;
    }
    g.last = next;
  }
  return g;
}

}  // namespace

std::vector<std::string_view> flag_names(RateFlags flags) {
  std::vector<std::string_view> names;
  for (const auto& [flag, name] : kFlagNames) {
    if (flags.has(flag)) names.push_back(name);
  }
  return names;
}

std::optional<RateFlag> parse_flag_name(std::string_view name) {
  for (const auto& [flag, text] : kFlagNames) {
    if (text == name) return flag;
  }
  return std::nullopt;
}

WellRate trace_slope(std::span<const double> times, std::span<const Reading> readings, const RateOptions& options) {
  const Usable u = usable_points(times, readings, options.ceiling);
  const std::size_t k = std::max(options.min_points, kFewestPoints);
  const std::size_t m = u.t.size();
  RateFlags flags;
  if (u.saturated) flags.set(RateFlag::Saturated);
  if (m < kFewestPoints) {
    WellRate none;
    none.rate = none.rate_se = none.r_squared = none.t_start = none.t_end = kNaN;
    none.points = m;
    none.flags = flags;
    none.flags.set(RateFlag::FewPoints);
    return none;
  }
  std::size_t first = 0;
  std::size_t last = m - 1;
  if (m >= k) {
    Growth g = grow_window(u, first, k, Tests::CurvatureOnly);
    // Once a lag is found, any steepening refusal is more of it: the windows
    // near its end are short and steepen less.
    while (g.stopper && g.stopper->steepening > (flags.has(RateFlag::Lag) ? 0.0 : kLagSteepening) && first + k < m) {
      flags.set(RateFlag::Lag);
      g = grow_window(u, ++first, k, Tests::CurvatureOnly);
    }
    last = grow_window(u, first, k, Tests::CurvatureAndRuns).last;
    if (m - first >= 4) {
      const auto t = std::span(u.t).subspan(first);
      const auto y = std::span(u.y).subspan(first);
      const CurvatureTest whole = test_curvature(t, y);
      if (whole.p < kCurvedP && whole.steepening < -kCurvedFall) flags.set(RateFlag::Curved);
    }
  }
  if (options.window) {
    first = m;
    last = 0;
    for (std::size_t i = 0; i < m; ++i) {
      if (u.t[i] < options.window->first || u.t[i] > options.window->second) continue;
      first = std::min(first, i);
      last = i;
    }
    if (first == m) {
      WellRate none;
      none.rate = none.rate_se = none.r_squared = kNaN;
      none.t_start = options.window->first;
      none.t_end = options.window->second;
      none.flags = flags;
      none.flags.set(RateFlag::FewPoints);
      return none;
    }
  }
  WellRate rate = line_rate(u, first, last);
  rate.flags = flags;
  if (rate.points < k) rate.flags.set(RateFlag::FewPoints);
  if (rate.points < kFewestPoints) rate.rate = rate.rate_se = rate.r_squared = kNaN;
  return rate;
}

WellRate blank_slope(std::span<const double> times, std::span<const Reading> readings, const RateOptions& options) {
  RateOptions whole = options;
  if (!whole.window)
    whole.window = std::pair{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  WellRate rate = trace_slope(times, readings, whole);
  const bool saturated = rate.flags.has(RateFlag::Saturated);
  const bool few = rate.flags.has(RateFlag::FewPoints);
  rate.flags = {};
  if (saturated) rate.flags.set(RateFlag::Saturated);
  if (few) rate.flags.set(RateFlag::FewPoints);
  return rate;
}

WellRate corrected_rate(WellRate slope, double blank, double scale) {
  WellRate rate = slope;
  if (std::isnan(rate.rate)) return rate;
  rate.rate = (slope.rate - blank) * scale;
  rate.rate_se = slope.rate_se * std::abs(scale);
  if (rate.r_squared < 0.9 || rate.rate_se > std::abs(rate.rate) / 4.0) rate.flags.set(RateFlag::Noisy);
  if (rate.rate < 0.0) rate.flags.set(RateFlag::Negative);
  return rate;
}

}  // namespace orvelant
