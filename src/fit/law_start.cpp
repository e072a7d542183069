/*
 * Finds starting values and bounds for a rate law by trying a grid over its nonlinear parameters.
 * At each grid point the linear parameters are solved directly by least squares, which keeps them
 * out of the search. The point with the smallest sum of squares becomes the start, and the bounds
 * are then set around it from its size and sign or from the largest |y|.
 */
#include "fit/law_start.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvelant {
namespace {

constexpr int kConcentrationPoints = 15;
constexpr double kExponents[] = {0.5, 0.7, 1.0, 1.4, 2.0, 2.8, 4.0};

bool has(unsigned mask, std::size_t k) { return (mask >> k) & 1U; }

// The values each searched parameter takes on the grid.
std::vector<std::vector<double>> grid_axes(const RateLaw& law, std::span<const double> x1) {
  double lo = std::numeric_limits<double>::infinity(), hi = 0.0;
  for (double x : x1) {
    if (x > 0) {
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
  }
  // Without a positive x the range is taken around 1, so the axis runs from 0.1 to 10 and the
  // logarithms stay finite.
  if (!(hi > 0)) lo = hi = 1.0;
  const double a = std::log(lo / 10), b = std::log(hi * 10);
  std::vector<std::vector<double>> axes;
  for (std::size_t k = 0; k < static_cast<std::size_t>(law.nparam); ++k) {
    if (has(law.linear, k)) {
      // A single placeholder, so that each parameter has an axis; solve_linear overwrites the
      // value.
      axes.push_back({0.0});
    } else if (has(law.exponents, k)) {
      axes.emplace_back(std::begin(kExponents), std::end(kExponents));
    } else {
      std::vector<double> axis;
      // Evenly spaced in the logarithm, both ends included: x from 1 to 10 gives 15 values from
      // 0.1 to 100, each about 1.64 times the one before.
      for (int i = 0; i < kConcentrationPoints; ++i) axis.push_back(std::exp(a + (b - a) * i / (kConcentrationPoints - 1)));
      axes.push_back(std::move(axis));
    }
  }
  return axes;
}

// The linear parameters that fit the rows best at p's other parameters, put
// into p; the sum of squares there (infinite where the rows cannot say).
double solve_linear(const RateLaw& law, const CompiledModel& model, std::span<const std::span<const double>> columns,
                    std::span<const double> y, std::vector<double>& p) {
  std::vector<std::size_t> lin;
  for (std::size_t k = 0; k < p.size(); ++k) {
    if (has(law.linear, k)) lin.push_back(k);
  }
  // The model at each linear parameter's unit, the others 0: its basis.
  std::vector<std::vector<double>> basis(lin.size(), std::vector<double>(y.size()));
  for (std::size_t j = 0; j < lin.size(); ++j) {
    for (std::size_t i : lin) p[i] = 0.0;
    p[lin[j]] = 1.0;
    model.values(p, columns, basis[j]);
  }
  // Normal equations: a holds the products of the basis columns and r their products with y. The
  // arrays have room for two linear parameters at most.
  double a[2][2] = {{0, 0}, {0, 0}}, r[2] = {0, 0};
  for (std::size_t i = 0; i < y.size(); ++i) {
    for (std::size_t j = 0; j < lin.size(); ++j) {
      r[j] += basis[j][i] * y[i];
      for (std::size_t l = 0; l < lin.size(); ++l) a[j][l] += basis[j][i] * basis[l][i];
    }
  }
  double c[2] = {0, 0};
  if (lin.size() == 1) {
    // Written as a negated test so that a NaN is turned away as well as a zero.
    if (!(a[0][0] > 0)) return std::numeric_limits<double>::infinity();
    c[0] = r[0] / a[0][0];
  } else if (lin.size() == 2) {
    const double det = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    // The limit is relative to the diagonal, so it does not depend on the units. A determinant
    // this small means the two basis columns are nearly proportional and their shares cannot be
    // told apart.
    if (!(std::fabs(det) > 1e-12 * a[0][0] * a[1][1])) return std::numeric_limits<double>::infinity();
    // Cramer's rule: a = {{2, 1}, {1, 2}} and r = {5, 4} give a determinant of 3 and c = {2, 1}.
    c[0] = (r[0] * a[1][1] - r[1] * a[0][1]) / det;
    c[1] = (a[0][0] * r[1] - a[1][0] * r[0]) / det;
  }
  for (std::size_t j = 0; j < lin.size(); ++j) p[lin[j]] = c[j];
  std::vector<double> f(y.size());
  model.values(p, columns, f);
  double ssr = 0.0;
  for (std::size_t i = 0; i < y.size(); ++i) ssr += (y[i] - f[i]) * (y[i] - f[i]);
  return std::isfinite(ssr) ? ssr : std::numeric_limits<double>::infinity();
}

}  // namespace

LawStart law_start(const RateLaw& law, const CompiledModel& model, std::span<const double> x1,
                   std::span<const double> y) {
  const auto np = static_cast<std::size_t>(law.nparam);
  const std::span<const double> columns[] = {x1};
  const auto axes = grid_axes(law, x1);
  std::vector<std::size_t> at(np, 0);
  // If no grid point gives a finite sum, best keeps its ones.
  std::vector<double> p(np), best(np, 1.0);
  double least = std::numeric_limits<double>::infinity();
  for (;;) {
    for (std::size_t k = 0; k < np; ++k) p[k] = axes[k][at[k]];
    const double ssr = solve_linear(law, model, columns, y, p);
    if (ssr < least) {
      least = ssr;
      best = p;
    }
    // Steps through the grid like an odometer: an axis that runs out returns to 0 and carries into
    // the next, and a carry past the last axis ends the search. Axes of 1, 15 and 7 values take
    // 105 solves.
    std::size_t k = 0;
    while (k < np && ++at[k] == axes[k].size()) at[k++] = 0;
    if (k == np) break;
  }
  double ymax = 0.0;
  for (double v : y) ymax = std::max(ymax, std::fabs(v));
  LawStart s{best, {}, {}};
  for (std::size_t k = 0; k < np; ++k) {
    const double b = best[k];
    if (has(law.either_sign, k)) {
      // The width comes from the data, so the box can span zero: b = 2 with a largest |y| of 5
      // gives -48 to 52.
      s.lower.push_back(b - 10 * ymax);
      s.upper.push_back(b + 10 * ymax);
    } else if (b < 0) {
      // For a negative value multiplying gives the lower end: -4 yields -4000 to -0.004.
      s.lower.push_back(b * 1000);
      s.upper.push_back(b / 1000);
    } else {
      // Zero has no scale of its own and would give a box of no width, so 1 stands in for it.
      const double m = b > 0 ? b : 1.0;
      s.lower.push_back(m / 1000);
      s.upper.push_back(m * 1000);
    }
  }
  return s;
}

}  // namespace orvelant
