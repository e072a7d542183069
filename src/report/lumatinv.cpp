/*
 * Inverts a square matrix by elimination with row exchanges, in a working copy that replaces the
 * caller's matrix only after every pivot has passed. The first pass leaves U in the upper triangle
 * and the negated multipliers below it. The second inverts U in place, and the third multiplies by
 * the inverse of L, working from the last column back.
 */
#include "report/lumatinv.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace orvelant {

void lumatinv(Matrix& a, int n, int& info) {
  info = 0;
  Matrix w = a;
  std::vector<int> piv(static_cast<std::size_t>(std::max(n, 0)));
  for (int k = 0; k < n - 1; ++k) {
    int l = k;
    for (int i = k + 1; i < n; ++i) {
      if (std::fabs(w(i, k)) > std::fabs(w(l, k))) l = i;
    }
    piv[static_cast<std::size_t>(k)] = l;
    // The test is exact: a tiny pivot is still divided by.
    if (w(l, k) == 0.0) {
      info = k + 1;
      return;
    }
    if (l != k) std::swap(w(l, k), w(k, k));
    for (int i = k + 1; i < n; ++i) w(i, k) = -(w(i, k) / w(k, k));
    for (int j = k + 1; j < n; ++j) {
      const double t = w(l, j);
      // t is the pivot row's entry, still in row l. Multipliers in earlier columns are not
      // exchanged, so the last pass must interleave its column swaps with the multiplications.
      if (l != k) {
        w(l, j) = w(k, j);
        w(k, j) = t;
      }
      for (int i = k + 1; i < n; ++i) w(i, j) += t * w(i, k);
    }
  }
  if (n >= 1) {
    piv[static_cast<std::size_t>(n - 1)] = n - 1;
    if (w(n - 1, n - 1) == 0.0) {
      info = n;
      return;
    }
  }
  // Inverse of the upper factor.
  for (int k = 0; k < n; ++k) {
    w(k, k) = 1.0 / w(k, k);
    const double t = -w(k, k);
    for (int i = 0; i < k; ++i) w(i, k) = t * w(i, k);
    for (int j = k + 1; j < n; ++j) {
      const double tj = w(k, j);
      w(k, j) = 0.0;
      for (int i = 0; i <= k; ++i) w(i, j) += tj * w(i, k);
    }
  }
  // Times the inverse of the lower factor, undoing the row exchanges.
  std::vector<double> saved(static_cast<std::size_t>(std::max(n, 0)));
  for (int k = n - 2; k >= 0; --k) {
    for (int i = k + 1; i < n; ++i) {
      // Column k is about to receive the inverse's values, so its multipliers move out first.
      saved[static_cast<std::size_t>(i)] = w(i, k);
      w(i, k) = 0.0;
    }
    for (int j = k + 1; j < n; ++j) {
      const double t = saved[static_cast<std::size_t>(j)];
      for (int i = 0; i < n; ++i) w(i, k) += t * w(i, j);
    }
    const int l = piv[static_cast<std::size_t>(k)];
    if (l != k) {
      for (int i = 0; i < n; ++i) std::swap(w(i, k), w(i, l));
    }
  }
  a = std::move(w);
}

}  // namespace orvelant
