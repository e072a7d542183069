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
  std::vector<int> side(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    if (!mb.pmask[i]) continue;
    const double b = pnew[i], c = pold[i], l = mb.pboundlo[i], h = mb.pboundhi[i];
    if (b > h) {
      if (c < h)
        alpha = std::min(alpha, ((h - c) / (b - c)) * 0.99);
      else
        side[i] = 1;
    } else if (b < l) {
      if (c > l)
        alpha = std::min(alpha, ((l - c) / (b - c)) * 0.99);
      else
        side[i] = -1;
    }
  }

  for (std::size_t i = 0; i < count; ++i) {
    if (!mb.pmask[i]) continue;
    const double l = mb.pboundlo[i], h = mb.pboundhi[i];
    // (1 - 0.99) is 0.010000000000000009 in doubles, not 0.01.
    const double margin = (h - l) * (1.0 - 0.99);
    const double c = pold[i];
    if (side[i] == 1)
      pnew[i] = h - margin;
    else if (side[i] == -1)
      pnew[i] = l + margin;
    else
      pnew[i] = c + alpha * (pnew[i] - c);
  }
}

}  // namespace orvelant
