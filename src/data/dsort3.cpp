#include "data/dsort3.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "io/run_stop.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvelant {

void dsort3(std::span<double> x1, std::span<double> y1, std::span<double> x2, std::span<double> x3, int n, int kflag) {
  if (n < 1) throw RunStop{1, "ERROR STOP dsort3: n must be positive."};
  const int carried = std::abs(kflag);
  if (carried < 1 || carried > 4) throw RunStop{1, "ERROR STOP dsort3: kflag must be +/-1, +/-2, +/-3, or +/-4."};

  // Rows already in strictly ascending order (descending for kflag < 0) are
  // the only arrangement any correct sort can leave, so the partitions,
  // which cost close to n * n on such rows, are skipped. Ties, NaN and
  // signed zeros go through the sort, which decides their order.
  const auto head = x1.first(std::min(x1.size(), static_cast<std::size_t>(n)));
  const bool in_order = kflag > 0
                            ? std::adjacent_find(head.begin(), head.end(), std::not_fn(std::less<>())) == head.end()
                            : std::adjacent_find(head.begin(), head.end(), std::not_fn(std::greater<>())) == head.end();
  if (in_order) return;

  // 1-based views, so the loop reads like the method it follows.
  auto key = [&](int i) -> double& { return x1[static_cast<std::size_t>(i - 1)]; };
  auto exchange = [&](int a, int b) {
    auto ia = static_cast<std::size_t>(a - 1);
    auto ib = static_cast<std::size_t>(b - 1);
    std::swap(x1[ia], x1[ib]);
    if (carried >= 2) std::swap(y1[ia], y1[ib]);
    if (carried >= 3) std::swap(x2[ia], x2[ib]);
    if (carried >= 4) std::swap(x3[ia], x3[ib]);
  };

  if (kflag < 0) {
    for (int i = 1; i <= n; ++i) key(i) = -key(i);
  }

  // The partition's scans: the last l >= i with key(l) not above t, and the
  // first k <= j with key(k) not below t. Rows in order with ties make the
  // partitions split off a few rows at a time while the scans run over most
  // of the segment, so they test eight keys at a time in vector compares
  // where the processor has them, then four (counted, not joined by &&: one
  // branch for the four), before going on one by one. A NaN compares false
  // in either form and stops the wide steps as it stops the narrow ones.
  auto scan_down = [&](int l, int i, double t) {
    // Most scans in rows in no order stop within a key or two.
    for (const int stop = l - 4; l >= i && l > stop; --l) {
      if (!(key(l) > t)) return l;
    }
#if defined(__SSE2__)
    const __m128d tt = _mm_set1_pd(t);
    while (l - 7 >= i) {
      const double* x = &key(l - 7);
      const __m128d above =
          _mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(_mm_loadu_pd(x), tt), _mm_cmpgt_pd(_mm_loadu_pd(x + 2), tt)),
                     _mm_and_pd(_mm_cmpgt_pd(_mm_loadu_pd(x + 4), tt), _mm_cmpgt_pd(_mm_loadu_pd(x + 6), tt)));
      if (_mm_movemask_pd(above) != 3) break;
      l -= 8;
    }
#endif
    while (l - 3 >= i && (key(l) > t) + (key(l - 1) > t) + (key(l - 2) > t) + (key(l - 3) > t) == 4) l -= 4;
    while (l >= i && key(l) > t) --l;
    return l;
  };
  auto scan_up = [&](int k, int j, double t) {
    for (const int stop = k + 4; k <= j && k < stop; ++k) {
      if (!(key(k) < t)) return k;
    }
#if defined(__SSE2__)
    const __m128d tt = _mm_set1_pd(t);
    while (k + 7 <= j) {
      const double* x = &key(k);
      const __m128d below =
          _mm_and_pd(_mm_and_pd(_mm_cmplt_pd(_mm_loadu_pd(x), tt), _mm_cmplt_pd(_mm_loadu_pd(x + 2), tt)),
                     _mm_and_pd(_mm_cmplt_pd(_mm_loadu_pd(x + 4), tt), _mm_cmplt_pd(_mm_loadu_pd(x + 6), tt)));
      if (_mm_movemask_pd(below) != 3) break;
      k += 8;
    }
#endif
    while (k + 3 <= j && (key(k) < t) + (key(k + 1) < t) + (key(k + 2) < t) + (key(k + 3) < t) == 4) k += 4;
    while (k <= j && key(k) < t) ++k;
    return k;
  };

  std::vector<std::pair<int, int>> stack;
  // Each split takes its pivot at a fraction r of the segment that wanders
  // between 0.41 and 0.63 (up by 5/128, back by 7/32): a fixed middle lets
  // patterned columns (organ pipes, repeated blocks) force the quadratic
  // worst case. The steps are exact binary fractions, so the pivot, and with
  // it the order that equal keys end in, is the same on every machine.
  double r = 0.375;
  int i = 1;
  int j = n;
  for (;;) {
    while (i < j) {
      if (r <= 0.5898437) {
        r += 0.0390625;
      } else {
        r -= 0.21875;
      }
      const int p = i + static_cast<int>(static_cast<double>(j - i) * r);
      double t = key(p);
      if (key(i) > t) {
        exchange(i, p);
        t = key(p);
      }
      if (key(j) > t) {
        exchange(j, p);
        t = key(p);
        if (key(i) > t) {
          exchange(i, p);
          t = key(p);
        }
      }
      int l = j;
      int k = i;
      for (;;) {
        l = scan_down(l, i, t);
        k = scan_up(k, j, t);
        if (k > l) break;
        exchange(k, l);
        --l;
        ++k;
        if (l < i || k > j) break;
      }
      if (l - i > j - k) {
        stack.emplace_back(i, l);
        i = k;
      } else {
        stack.emplace_back(k, j);
        j = l;
      }
    }
    // Take the next pending segment with more than one row.
    bool found = false;
    while (!stack.empty()) {
      auto [a, b] = stack.back();
      stack.pop_back();
      if (a < b) {
        i = a;
        j = b;
        found = true;
        break;
      }
    }
    if (!found) break;
  }

  if (kflag < 0) {
    for (int q = 1; q <= n; ++q) key(q) = -key(q);
  }
}

}  // namespace orvelant
