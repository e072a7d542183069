#pragma once
// Parameter bounds and masks, and the step cut that keeps the fit in the box.

#include <span>
#include <vector>

namespace orvelant {

struct MaskBounds {
  std::vector<double> pboundlo;
  std::vector<double> pboundhi;
  std::vector<int> pmask;    // 1: free, 0: fixed
  std::vector<int> maskidx;  // own number (1-based) of each fixed parameter, 0 for a free one
  int masked = 0;
  int unmasked = 0;

  // Fresh state for a data file: the bounds as read, every parameter free.
  void reset(int nparam, std::span<const double> lo, std::span<const double> hi);
};

// Cuts the proposal pnew back into the box by one common step factor, keeping
// 1 % of the range inside a bound; a parameter already on or past a bound that
// would move further out is put 1 % of the range inside it. A proposal with a
// NaN or an infinity is replaced by pold. pold and pnew may be one vector.
void pboundalpha(std::span<const double> pold, std::span<double> pnew, int n, const MaskBounds& mb);

}  // namespace orvelant
