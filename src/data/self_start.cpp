#include "data/self_start.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

namespace orvelant {
namespace {

constexpr double kBoundFactor = 1000.0;
constexpr double kHillLowest = 0.1;
constexpr double kHillHighest = 10.0;
constexpr double kNearbyFactor = 4.0;
constexpr double kNearbyHillFactor = 2.0;
// The Hill rows between these fractions of Vmax carry the slope; outside
// them ln(v / (Vmax - v)) is mostly noise.
constexpr double kMiddleLow = 0.1;
constexpr double kMiddleHigh = 0.9;
// A first guess of Vmax below the largest rate is raised above it by this.
constexpr double kAboveLargest = 1.05;
// Hill's Vmax candidates, as multiples of the largest rate.
constexpr std::array<double, 8> kHillVmaxFactors{1.02, 1.05, 1.1, 1.2, 1.5, 2.0, 3.0, 5.0};
// Exponents tried beside the logit line's own, and the range a start takes.
constexpr std::array<double, 4> kHillExponents{0.5, 1.0, 2.0, 4.0};
constexpr double kHillStartLowest = 0.3;
constexpr double kHillStartHighest = 6.0;
constexpr double kHillKReach = 10.0;
// An inhibition constant whose trend is flat or has the wrong sign: weak
// inhibition, a constant well beyond the largest concentration.
constexpr double kWeakInhibition = 10.0;
constexpr double kFarInhibition = 100.0;
// Fits again from the best fit's parameters while each lowers the sum of
// squares by more than this fraction.
constexpr int kRestarts = 8;
constexpr double kRestartGain = 1e-10;

struct Line {
  double intercept = 0.0;
  double slope = 0.0;
  bool ok = false;
};

// Least-squares line through (x, y); not ok with fewer than two distinct x.
Line fit_line(std::span<const double> x, std::span<const double> y) {
  const auto n = static_cast<double>(x.size());
  if (x.size() < 2) return {};
  double mx = 0.0;
  double my = 0.0;
  for (std::size_t k = 0; k < x.size(); ++k) {
    mx += x[k];
    my += y[k];
  }
  mx /= n;
  my /= n;
  double sxx = 0.0;
  double sxy = 0.0;
  for (std::size_t k = 0; k < x.size(); ++k) {
    sxx += (x[k] - mx) * (x[k] - mx);
    sxy += (x[k] - mx) * (y[k] - my);
  }
  if (!(sxx > 0.0)) return {};
  const double slope = sxy / sxx;
  return {my - slope * mx, slope, std::isfinite(slope)};
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

double largest(std::span<const double> v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, x);
  return m;
}

double smallest_positive(std::span<const double> v) {
  double m = 0.0;
  for (double x : v) {
    if (x > 0.0 && (m == 0.0 || x < m)) m = x;
  }
  return m;
}

// Hanes-Woolf: S/v against S over the rows with S and v above 0.
Line hanes_woolf(std::span<const double> s, std::span<const double> v) {
  std::vector<double> x;
  std::vector<double> y;
  for (std::size_t k = 0; k < s.size(); ++k) {
    if (s[k] > 0.0 && v[k] > 0.0) {
      x.push_back(s[k]);
      y.push_back(s[k] / v[k]);
    }
  }
  return fit_line(x, y);
}

struct KmVmax {
  double km = 1.0;
  double vmax = 1.0;
};

// Km and Vmax from a Hanes-Woolf line; where the line cannot give them
// (a Km far below or above the measured range turns a sign), Vmax from the
// rates and Km as the median of S (Vmax - v) / v.
KmVmax michaelis_guess(const Line& hw, std::span<const double> s, std::span<const double> v) {
  if (hw.ok && hw.slope > 0.0 && hw.intercept > 0.0) return {hw.intercept / hw.slope, 1.0 / hw.slope};
  const double top = largest(v);
  KmVmax g;
  g.vmax = hw.ok && hw.slope > 0.0 ? std::max(1.0 / hw.slope, kAboveLargest * top) : 2.0 * top;
  std::vector<double> km;
  for (std::size_t k = 0; k < s.size(); ++k) {
    if (s[k] > 0.0 && v[k] > 0.0 && v[k] < g.vmax) km.push_back(s[k] * (g.vmax - v[k]) / v[k]);
  }
  g.km = km.empty() ? smallest_positive(s) : median(km);
  if (!(g.km > 0.0)) g.km = 1.0;
  if (!(g.vmax > 0.0)) g.vmax = 1.0;
  return g;
}

double hill_rate(const std::array<double, 3>& p, double s) {
  return p[1] / (1.0 + std::pow(p[0] / s, p[2]));
}

// Hill's K, Vmax and exponent. For each Vmax a little to well above the
// largest rate (and the Hanes-Woolf one), the logit line ln(v / (Vmax - v))
// against ln S through the middle rows gives an exponent; that one and a
// few fixed ones, each drawn through the middle rows' centre, give K
// (kept within a decade of the measured substrate range). The
// candidate whose curve lies closest to the rates wins: on a flat or noisy
// curve the line's own slope can be far off.
std::array<double, 3> hill_guess(std::span<const double> s, std::span<const double> v) {
  const KmVmax mm = michaelis_guess(hanes_woolf(s, v), s, v);
  const double top = largest(v);
  const double low_s = smallest_positive(s);
  const double high_s = largest(s);
  std::array<double, 3> best{mm.km, std::max(mm.vmax, kAboveLargest * top), 1.0};
  double best_ssr = std::numeric_limits<double>::infinity();
  std::vector<double> candidates{mm.vmax};
  for (double f : kHillVmaxFactors) candidates.push_back(f * top);
  for (double vmax : candidates) {
    if (!(vmax > top)) continue;
    std::vector<double> x;
    std::vector<double> y;
    for (double low : {kMiddleLow, 0.0}) {
      const double high = low > 0.0 ? kMiddleHigh : 1.0;
      x.clear();
      y.clear();
      for (std::size_t k = 0; k < s.size(); ++k) {
        if (s[k] > 0.0 && v[k] > low * vmax && v[k] < high * vmax) {
          x.push_back(std::log(s[k]));
          y.push_back(std::log(v[k] / (vmax - v[k])));
        }
      }
      if (x.size() >= 2) break;
    }
    if (x.empty()) continue;
    double mx = 0.0;
    double my = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) {
      mx += x[k];
      my += y[k];
    }
    mx /= static_cast<double>(x.size());
    my /= static_cast<double>(x.size());
    std::vector<double> exponents(kHillExponents.begin(), kHillExponents.end());
    const Line line = fit_line(x, y);
    if (line.ok && line.slope > 0.0) exponents.insert(exponents.begin(), std::clamp(line.slope, kHillStartLowest, kHillStartHighest));
    for (double n : exponents) {
      // K stays within a decade of the measured substrate range.
      const std::array<double, 3> p{std::clamp(std::exp(mx - my / n), low_s / kHillKReach, high_s * kHillKReach),
                                    vmax, n};
      if (!std::isfinite(p[0]) || !(p[0] > 0.0)) continue;
      double ssr = 0.0;
      for (std::size_t r = 0; r < s.size(); ++r) {
        if (s[r] > 0.0) ssr += (v[r] - hill_rate(p, s[r])) * (v[r] - hill_rate(p, s[r]));
      }
      if (ssr < best_ssr) {
        best_ssr = ssr;
        best = p;
      }
    }
  }
  return best;
}

// The Hanes-Woolf lines of each inhibitor level, and the straight lines of
// their intercepts and slopes against I.
struct InhibitionTrend {
  KmVmax at_zero;
  Line a;  // Km/Vmax against I
  Line b;  // 1/Vmax against I
  double top_inhibitor = 0.0;
};

InhibitionTrend inhibition_trend(const RateRows& rows) {
  std::map<double, std::pair<std::vector<double>, std::vector<double>>> levels;
  for (std::size_t k = 0; k < rows.s.size(); ++k) {
    auto& level = levels[rows.i[k]];
    level.first.push_back(rows.s[k]);
    level.second.push_back(rows.v[k]);
  }
  std::vector<double> at;
  std::vector<double> as;
  std::vector<double> bs;
  for (const auto& [inhibitor, sv] : levels) {
    const Line hw = hanes_woolf(sv.first, sv.second);
    if (hw.ok && hw.slope > 0.0) {
      at.push_back(inhibitor);
      as.push_back(hw.intercept);
      bs.push_back(hw.slope);
    }
  }
  InhibitionTrend t;
  t.top_inhibitor = largest(rows.i);
  t.a = fit_line(at, as);
  t.b = fit_line(at, bs);
  // Km and Vmax from the lines' values at I = 0 when they make sense, else
  // from the lowest level's rows.
  if (t.a.ok && t.b.ok && t.a.intercept > 0.0 && t.b.intercept > 0.0) {
    t.at_zero = {t.a.intercept / t.b.intercept, 1.0 / t.b.intercept};
  } else {
    const auto& lowest = levels.begin()->second;
    t.at_zero = michaelis_guess(hanes_woolf(lowest.first, lowest.second), lowest.first, lowest.second);
  }
  return t;
}

// The constant from a trend's line; beyond kFarInhibition times the largest
// concentration the data cannot tell it from no inhibition.
double constant_from(const Line& line, double weak) {
  if (line.ok && line.slope > 0.0 && line.intercept > 0.0) {
    return std::min(line.intercept / line.slope, weak * kFarInhibition / kWeakInhibition);
  }
  return weak;
}

double inside(double x, double lo, double hi) {
  if (x >= lo && x <= hi) return x;
  const double margin = 0.01 * (hi - lo);
  return x < lo ? lo + margin : hi - margin;
}

}  // namespace

StartBox bounds_around(const Model& model, std::span<const double> start) {
  StartBox box;
  box.start.assign(start.begin(), start.end());
  for (std::size_t k = 0; k < start.size(); ++k) {
    if (model.kinds[k] == ParameterKind::HillExponent) {
      box.lower.push_back(kHillLowest);
      box.upper.push_back(kHillHighest);
      continue;
    }
    const double a = start[k] / kBoundFactor;
    const double b = start[k] * kBoundFactor;
    box.lower.push_back(std::min(a, b));
    box.upper.push_back(std::max(a, b));
  }
  return box;
}

StartBox first_guess(const Model& model, const RateRows& rows) {
  const auto n = static_cast<std::size_t>(model.nparam);
  std::vector<double> start(n, 1.0);
  // Falling rates (a signal that drops) are guessed from their mirror image.
  double total = 0.0;
  for (double x : rows.v) total += x;
  const double sign = total < 0.0 ? -1.0 : 1.0;
  std::vector<double> v(rows.v.begin(), rows.v.end());
  for (double& x : v) x *= sign;
  const RateRows mirrored{rows.s, rows.i, v};

  std::array<double, 3> hill{1.0, 1.0, 1.0};
  InhibitionTrend trend;
  const bool inhibited = model.nxvar >= 2 && rows.i.size() == rows.s.size() && !rows.s.empty();
  if (inhibited) {
    trend = inhibition_trend(mirrored);
  } else {
    hill = hill_guess(rows.s, v);
    trend.at_zero = michaelis_guess(hanes_woolf(rows.s, v), rows.s, v);
  }
  const bool has_hill =
      std::find(model.kinds.begin(), model.kinds.begin() + model.nparam, ParameterKind::HillExponent) !=
      model.kinds.begin() + model.nparam;
  const double weak = trend.top_inhibitor > 0.0 ? kWeakInhibition * trend.top_inhibitor : 1.0;
  for (std::size_t k = 0; k < n; ++k) {
    switch (model.kinds[k]) {
      case ParameterKind::MichaelisConstant: start[k] = has_hill ? hill[0] : trend.at_zero.km; break;
      case ParameterKind::LimitingRate: start[k] = sign * (has_hill ? hill[1] : trend.at_zero.vmax); break;
      case ParameterKind::HillExponent: start[k] = hill[2]; break;
      case ParameterKind::SlopeConstant: start[k] = constant_from(trend.a, weak); break;
      case ParameterKind::InterceptConstant: start[k] = constant_from(trend.b, weak); break;
      case ParameterKind::BothConstant:
        start[k] = std::sqrt(constant_from(trend.a, weak) * constant_from(trend.b, weak));
        break;
    }
    if (!std::isfinite(start[k]) || start[k] == 0.0) start[k] = 1.0;
  }
  return bounds_around(model, start);
}

std::vector<std::vector<double>> nearby_starts(const Model& model, const StartBox& box) {
  std::vector<std::vector<double>> starts{box.start};
  for (std::size_t k = 0; k < box.start.size(); ++k) {
    const double f = model.kinds[k] == ParameterKind::HillExponent ? kNearbyHillFactor : kNearbyFactor;
    for (double m : {f, 1.0 / f}) {
      std::vector<double> p = box.start;
      p[k] = inside(p[k] * m, box.lower[k], box.upper[k]);
      starts.push_back(std::move(p));
    }
  }
  return starts;
}

StartChoice choose_start(const Model& model, const RateRows& rows, const StartOverrides& overrides,
                         const TrialFit& fit) {
  StartBox guess = first_guess(model, rows);
  bool started = false;
  for (std::size_t k = 0; k < guess.start.size(); ++k) {
    if (k < overrides.start.size() && overrides.start[k]) {
      guess.start[k] = *overrides.start[k];
      started = true;
    }
  }
  StartChoice choice;
  choice.box = bounds_around(model, guess.start);
  for (std::size_t k = 0; k < guess.start.size(); ++k) {
    if (k < overrides.lower.size() && overrides.lower[k]) choice.box.lower[k] = *overrides.lower[k];
    if (k < overrides.upper.size() && overrides.upper[k]) choice.box.upper[k] = *overrides.upper[k];
  }
  if (started || !fit) return choice;
  for (std::size_t k = 0; k < choice.box.start.size(); ++k) {
    choice.box.start[k] = inside(choice.box.start[k], choice.box.lower[k], choice.box.upper[k]);
  }
  StartBox trial = choice.box;
  std::vector<double> best_params;
  auto try_start = [&](std::vector<double> start) {
    trial.start = std::move(start);
    const std::optional<TrialResult> r = fit(trial);
    ++choice.fits;
    // The first of equal sums wins, so the order of the starts decides ties.
    if (!r || !std::isfinite(r->ssr) || (choice.ssr && !(r->ssr < *choice.ssr))) return false;
    choice.ssr = r->ssr;
    choice.box.start = trial.start;
    best_params = r->params;
    return true;
  };
  for (std::vector<double>& p : nearby_starts(model, choice.box)) try_start(std::move(p));
  for (int round = 0; round < kRestarts && !best_params.empty(); ++round) {
    const double before = *choice.ssr;
    if (!try_start(best_params) || !(*choice.ssr < before * (1.0 - kRestartGain))) break;
  }
  return choice;
}

}  // namespace orvelant
