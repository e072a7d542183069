#include "fit/bounds.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvelant {

void MaskBounds::reset(int nparam, std::span<const double> lo, std::span<const double> hi) {
  const auto n = static_cast<std::size_t>(std::max(nparam, 0));
  pboundlo.assign(lo.begin(), lo.begin() + static_cast<std::ptrdiff_t>(std::min(n, lo.size())));
  pboundhi.assign(hi.begin(), hi.begin() + static_cast<std::ptrdiff_t>(std::min(n, hi.size())));
  pboundlo.resize(n, 0.0);
  pboundhi.resize(n, 0.0);
  pmask.assign(n, 1);
  masked = static_cast<int>(std::count(pmask.begin(), pmask.end(), 0));
  unmasked = static_cast<int>(n) - masked;
  maskidx.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (!pmask[i]) maskidx[i] = static_cast<int>(i) + 1;
  }
}

namespace {

// A step from c to b that leaves the box [l, h] from outside it, or from its
// edge, is not shortened: the parameter is set just inside that side
// (1 above, -1 below, 0 for a step the common factor shortens).
int side_held(double b, double c, double l, double h) {
  if (b > h) return c < h ? 0 : 1;
  if (b < l) return c > l ? 0 : -1;
  return 0;
}

}  // namespace

void pboundalpha(std::span<const double> pold, std::span<double> pnew, int n, const MaskBounds& mb) {
  const auto count = static_cast<std::size_t>(std::max(n, 0));
  const double huge = std::numeric_limits<double>::max();
  for (std::size_t i = 0; i < count; ++i) {
    if (std::isnan(pnew[i]) || std::fabs(pnew[i]) >= huge) {
      for (std::size_t k = 0; k < count; ++k) pnew[k] = pold[k];
      return;
    }
  }

  double alpha = 1.0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!mb.pmask[i]) continue;
    const double b = pnew[i], c = pold[i], l = mb.pboundlo[i], h = mb.pboundhi[i];
    if (side_held(b, c, l, h) != 0) continue;
    if (b > h)
      alpha = std::min(alpha, ((h - c) / (b - c)) * 0.99);
    else if (b < l)
      alpha = std::min(alpha, ((l - c) / (b - c)) * 0.99);
  }

  for (std::size_t i = 0; i < count; ++i) {
    if (!mb.pmask[i]) continue;
    const double l = mb.pboundlo[i], h = mb.pboundhi[i];
    // (1 - 0.99) is 0.010000000000000009 in doubles, not 0.01.
    const double margin = (h - l) * (1.0 - 0.99);
    const double c = pold[i];
    // pnew[i] is still the step's end here: the side is the first loop's.
    const int side = side_held(pnew[i], c, l, h);
    if (side == 1)
      pnew[i] = h - margin;
    else if (side == -1)
      pnew[i] = l + margin;
    else
      pnew[i] = c + alpha * (pnew[i] - c);
  }
}

}  // namespace orvelant
