/*
 * Minimises a fit's sum of squares without derivatives, by moving a simplex of n+1 points through
 * the space of n parameters. The search evaluates each point through the sum-of-squares function,
 * which first clamps that point in place, so the vertex stored afterwards is the clamped one its
 * value belongs to. Vertices and values are kept as parallel arrays and must change together.
 * Vertices are ranked by index rather than sorted.
 */
#include "fit/nelder_mead.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "fit/matrix.hpp"

namespace orvelant {
namespace {

constexpr double kTiny = 2.2250738585072014e-308;  // smallest normal double

// First index of the smallest (or largest) value, NaN values ignored;
// index `first` when every value is NaN.
int pick(const std::vector<double>& f, bool largest, int skip = -1) {
  int best = -1;
  for (int j = 0; j < static_cast<int>(f.size()); ++j) {
    if (j == skip) continue;
    // The first candidate is taken even if it is NaN; a later number replaces it, and ties keep
    // the lower index.
    if (best < 0) {
      best = j;
      continue;
    }
    double v = f[static_cast<std::size_t>(j)];
    double b = f[static_cast<std::size_t>(best)];
    if (std::isnan(v)) continue;
    if (std::isnan(b) || (largest ? v > b : v < b)) best = j;
  }
  return best;
}

}  // namespace

double ssr(std::span<double> x, const FitData& d, std::span<const double> var, const MaskBounds& mb) {
  pboundalpha(x, x, d.nparam(), mb);
  // The simplex asks for this sum hundreds of times: small fits keep the
  // evaluation vector and the model values on the stack.
  constexpr std::size_t kLocalValues = 32, kLocalRows = 256;
  // Left uninitialised: the copy below writes each element the span covers before the model reads
  // it.
  std::array<double, kLocalValues> local_s;
  std::vector<double> more_s;
  if (var.size() > kLocalValues) more_s.resize(var.size());
  const std::span<double> s =
      more_s.empty() ? std::span<double>(local_s.data(), var.size()) : std::span<double>(more_s);
  std::copy(var.begin(), var.end(), s.begin());
  // Only the leading parameter part is replaced; the rest of the evaluation vector stays as in
  // var.
  for (std::size_t k = 0; k < static_cast<std::size_t>(d.nparam()); ++k) s[k] = x[k];
  const auto rows = static_cast<std::size_t>(std::max(d.ndata(), 0));
  std::array<double, kLocalRows> local_ycalc;
  std::unique_ptr<double[]> more_ycalc;
  if (rows > kLocalRows) more_ycalc = std::make_unique_for_overwrite<double[]>(rows);
  double* const ycalc = more_ycalc ? more_ycalc.get() : local_ycalc.data();
  calculate_model_values(d, s, std::span<double>(ycalc, rows));
  return sum_of_squared_residuals(d, std::span<const double>(ycalc, rows));
}

void nelder_mead(std::span<const double> x, const FitData& d, std::span<const double> var, const MaskBounds& mb,
                 std::span<const double> nmstep, double tol, int maxit, std::span<double> xbest) {
  const int n = d.nparam();
  const auto un = static_cast<std::size_t>(n);
  // Vertex j is column j.
  std::vector<std::vector<double>> v(un + 1,
                                     std::vector<double>(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(un)));
  // Vertex 0 is the start itself; each other vertex moves one parameter. With a step of 0.1, a
  // value of 2 becomes 2.2, while 0, which scaling could not move, becomes 0.1.
  for (std::size_t k = 0; k < un; ++k) {
    v[k + 1][k] = std::fabs(x[k]) > kTiny ? (nmstep[k] + 1.0) * x[k] : nmstep[k];
  }
  std::vector<double> f(un + 1);
  for (std::size_t j = 0; j <= un; ++j) f[j] = ssr(v[j], d, var, mb);

  std::vector<double> c(un), r(un), e(un), k(un);
  for (int iter = 1; iter <= maxit; ++iter) {
    const auto lo = static_cast<std::size_t>(pick(f, false));
    const auto hi = static_cast<std::size_t>(pick(f, true));
    const double flo = f[lo], fhi = f[hi];
    // A relative test: with tol 1e-8, values near 100 stop the search once they differ by about
    // 2e-6.
    if (std::fabs(fhi - flo) <= tol * (std::fabs(fhi) + std::fabs(flo) + kTiny)) break;
    const auto nh = static_cast<std::size_t>(pick(f, true, static_cast<int>(hi)));
    const double fnh = f[nh];

    // Centroid of the vertices other than the worst, hence the division by n and not n+1.
    for (std::size_t i = 0; i < un; ++i) {
      double sum = 0.0;
      for (std::size_t j = 0; j <= un; ++j) sum += v[j][i];
      c[i] = (sum - v[hi][i]) / static_cast<double>(n);
    }
    // In one dimension, with worst 1 and centroid 3, reflection gives 5, expansion 7, outside
    // contraction 4 and inside contraction 2, before clamping.
    for (std::size_t i = 0; i < un; ++i) r[i] = (c[i] - v[hi][i]) + c[i];
    const double fr = ssr(r, d, var, mb);

    bool shrink = false;
    if (fr < flo) {
      for (std::size_t i = 0; i < un; ++i) e[i] = 2.0 * (c[i] - v[hi][i]) + c[i];
      const double fe = ssr(e, d, var, mb);
      if (fe < fr) {
        v[hi] = e;
        f[hi] = fe;
      } else {
        v[hi] = r;
        f[hi] = fr;
      }
    } else if (fr < fnh) {
      v[hi] = r;
      f[hi] = fr;
    } else if (fr < fhi) {
      for (std::size_t i = 0; i < un; ++i) k[i] = (r[i] - c[i]) * 0.5 + c[i];
      const double fk = ssr(k, d, var, mb);
      if (fk <= fr) {
        v[hi] = k;
        f[hi] = fk;
      } else {
        shrink = true;
      }
    } else {
      // A NaN at the reflected point also lands here, since each comparison with it is false.
      for (std::size_t i = 0; i < un; ++i) k[i] = (v[hi][i] - c[i]) * 0.5 + c[i];
      const double fk = ssr(k, d, var, mb);
      if (fk < fhi) {
        v[hi] = k;
        f[hi] = fk;
      } else {
        shrink = true;
      }
    }
    // Halves the distance to the best vertex, which stays put, so its value needs no new
    // evaluation.
    if (shrink) {
      for (std::size_t j = 0; j <= un; ++j) {
        if (j == lo) continue;
        for (std::size_t i = 0; i < un; ++i) v[j][i] = (v[j][i] - v[lo][i]) * 0.5 + v[lo][i];
        f[j] = ssr(v[j], d, var, mb);
      }
    }
  }

  // Ranked afresh, because the last iteration may have replaced a vertex after lo was chosen.
  const auto best = static_cast<std::size_t>(pick(f, false));
  for (std::size_t i = 0; i < un; ++i) xbest[i] = v[best][i];
}

}  // namespace orvelant
