// The row sort: the exact order rows end in (ties included), which arrays
// move with the key, descending order and the two stops.

#include "data/dsort3.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <tuple>
#include <utility>
#include <numeric>
#include <vector>

#include "io/run_stop.hpp"

namespace orvelant {
namespace {

struct Rows {
  std::vector<double> x1, y1, x2, x3;
};

// Row r (1-based) carries r in y1, 10r in x2 and 100r in x3.
Rows numbered(const std::vector<double>& keys) {
  Rows r{keys, {}, {}, {}};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    r.y1.push_back(static_cast<double>(i + 1));
    r.x2.push_back(10.0 * static_cast<double>(i + 1));
    r.x3.push_back(100.0 * static_cast<double>(i + 1));
  }
  return r;
}

std::vector<int> order_of(const Rows& r) {
  std::vector<int> order;
  for (double y : r.y1) order.push_back(static_cast<int>(y));
  return order;
}

TEST(Dsort3, RowOrdersTiesIncluded) {
  struct Case {
    std::vector<double> keys;
    std::vector<int> rows;
  };
  const Case cases[] = {
      {{7.0}, {1}},
      {{1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7}},
      {{2, 1}, {2, 1}},
      {{3, 1, 2}, {2, 3, 1}},
      {{5, 5, 5}, {3, 2, 1}},
      {{1, 1, 2, 2}, {2, 1, 3, 4}},
      {{2, 2, 1, 1}, {3, 4, 1, 2}},
      {{0.5, 0.5, 1, 1, 2, 2}, {2, 1, 3, 4, 5, 6}},
      {{4, 4, 4, 4, 4}, {4, 5, 3, 1, 2}},
  };
  for (const Case& c : cases) {
    Rows r = numbered(c.keys);
    dsort3(r.x1, r.y1, r.x2, r.x3, static_cast<int>(c.keys.size()), 4);
    EXPECT_EQ(order_of(r), c.rows) << ::testing::PrintToString(c.keys);
    // Every row stays whole.
    for (std::size_t i = 0; i < r.x1.size(); ++i) {
      EXPECT_EQ(r.x1[i], c.keys[static_cast<std::size_t>(c.rows[i] - 1)]);
      EXPECT_EQ(r.x2[i], 10.0 * r.y1[i]);
      EXPECT_EQ(r.x3[i], 100.0 * r.y1[i]);
    }
  }
}

TEST(Dsort3, KflagSaysWhichArraysMove) {
  struct Case {
    int kflag;
    bool y1, x2, x3;
  };
  const Case cases[] = {
      {1, false, false, false}, {2, true, false, false}, {3, true, true, false}, {4, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kflag);
    Rows r = numbered({3, 1, 2});
    const Rows before = r;
    dsort3(r.x1, r.y1, r.x2, r.x3, 3, c.kflag);
    EXPECT_EQ(r.x1, (std::vector<double>{1, 2, 3}));
    const std::vector<double> moved_y{2, 3, 1}, moved_x2{20, 30, 10}, moved_x3{200, 300, 100};
    EXPECT_EQ(r.y1, c.y1 ? moved_y : before.y1);
    EXPECT_EQ(r.x2, c.x2 ? moved_x2 : before.x2);
    EXPECT_EQ(r.x3, c.x3 ? moved_x3 : before.x3);
  }
}

TEST(Dsort3, NegativeKflagSortsDescendingAndKeepsTheKeysSign) {
  Rows r = numbered({1, 3, -2, 2});
  dsort3(r.x1, r.y1, r.x2, r.x3, 4, -3);
  EXPECT_EQ(r.x1, (std::vector<double>{3, 2, 1, -2}));
  EXPECT_EQ(order_of(r), (std::vector<int>{2, 4, 1, 3}));
  EXPECT_EQ(r.x2, (std::vector<double>{20, 40, 10, 30}));
  EXPECT_EQ(r.x3, numbered({0, 0, 0, 0}).x3);
}

// A long series in falling order ends ascending with every row whole.
TEST(Dsort3, LongSeriesEndsAscendingWithRowsWhole) {
  std::vector<double> keys;
  for (int i = 0; i < 1004; ++i) keys.push_back(static_cast<double>((i * 389) % 1004) * 0.5);
  Rows r = numbered(keys);
  dsort3(r.x1, r.y1, r.x2, r.x3, 1004, 4);
  std::vector<bool> seen(1004, false);
  for (std::size_t i = 0; i < r.x1.size(); ++i) {
    if (i > 0) {
      EXPECT_LE(r.x1[i - 1], r.x1[i]) << i;
    }
    const auto row = static_cast<std::size_t>(r.y1[i]) - 1;
    EXPECT_FALSE(seen[row]);
    seen[row] = true;
    EXPECT_EQ(r.x1[i], keys[row]);
    EXPECT_EQ(r.x3[i], 100.0 * r.y1[i]);
  }
}

// Rows in strictly ascending order (descending for a negative kflag) stay
// as they are; equal keys, signed zeros among them, still go through the
// sort: two equal keys change places (worked through by hand: the pivot is
// row 1, both scans stop at once and exchange the pair).
TEST(Dsort3, RowsInStrictOrderStayAndTiesStillMove) {
  std::vector<double> up(1004);
  std::iota(up.begin(), up.end(), -500.0);
  Rows a = numbered(up);
  dsort3(a.x1, a.y1, a.x2, a.x3, 1004, 4);
  EXPECT_EQ(a.x1, up);
  EXPECT_EQ(a.x3, numbered(up).x3);

  std::vector<double> down(up.rbegin(), up.rend());
  Rows d = numbered(down);
  dsort3(d.x1, d.y1, d.x2, d.x3, 1004, -4);
  EXPECT_EQ(d.x1, down);
  EXPECT_EQ(d.y1, numbered(down).y1);

  Rows z = numbered({-0.0, 0.0});
  dsort3(z.x1, z.y1, z.x2, z.x3, 2, 2);
  EXPECT_EQ(order_of(z), (std::vector<int>{2, 1}));
  EXPECT_FALSE(std::signbit(z.x1[0]));
}

// The method with its scans one key at a time, as it has always run: the
// order every input must keep, ties above all.
void reference_sort(Rows& rows, int n, int kflag) {
  auto key = [&](int i) -> double& { return rows.x1[static_cast<std::size_t>(i - 1)]; };
  const int carried = std::abs(kflag);
  auto exchange = [&](int a, int b) {
    const auto ia = static_cast<std::size_t>(a - 1), ib = static_cast<std::size_t>(b - 1);
    std::swap(rows.x1[ia], rows.x1[ib]);
    if (carried >= 2) std::swap(rows.y1[ia], rows.y1[ib]);
    if (carried >= 3) std::swap(rows.x2[ia], rows.x2[ib]);
    if (carried >= 4) std::swap(rows.x3[ia], rows.x3[ib]);
  };
  if (kflag < 0) {
    for (int i = 1; i <= n; ++i) key(i) = -key(i);
  }
  std::vector<std::pair<int, int>> stack;
  double r = 0.375;
  int i = 1, j = n;
  for (;;) {
    while (i < j) {
      r = r <= 0.5898437 ? r + 0.0390625 : r - 0.21875;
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
      int l = j, k = i;
      for (;;) {
        while (l >= i && key(l) > t) --l;
        while (k <= j && key(k) < t) ++k;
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
    bool found = false;
    while (!stack.empty() && !found) {
      std::tie(i, j) = stack.back();
      stack.pop_back();
      found = i < j;
    }
    if (!found) break;
  }
  if (kflag < 0) {
    for (int q = 1; q <= n; ++q) key(q) = -key(q);
  }
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
           return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
         });
}

// Rows in order with ties (runs of equal keys, long and short, zeros of
// both signs, infinities), the same reversed for a descending sort, and
// rows in no order, NaN among them: every kflag leaves every array as the
// method one key at a time leaves it, bit for bit.
TEST(Dsort3, EveryInputEndsAsTheMethodOneKeyAtATimeLeavesIt) {
  std::mt19937_64 rng(1994);
  auto below = [&](std::uint64_t m) { return static_cast<int>(rng() % m); };
  const double specials[] = {0.0, -0.0, HUGE_VAL, -HUGE_VAL, std::nan(""), 1e-300, -1e300};
  for (int n = 1; n <= 2000; n += n < 80 ? 1 : 1 + below(60)) {
    for (int form = 0; form < 4; ++form) {
      // Runs of equal keys of up to `run` rows, rising by steps of 0 to 2.
      const int run = 1 + below(form == 0 ? 3 : form == 1 ? 12 : 400);
      std::vector<double> keys;
      double level = static_cast<double>(below(7)) - 3.0;
      while (static_cast<int>(keys.size()) < n) {
        const int length = 1 + below(static_cast<std::uint64_t>(run));
        for (int q = 0; q < length && static_cast<int>(keys.size()) < n; ++q) {
          keys.push_back(level == 0.0 && below(2) == 0 ? -0.0 : level);
        }
        level += 0.5 * below(5);
      }
      if (form == 1 && n > 2) keys.back() = HUGE_VAL;
      if (form == 2 && n > 2) keys.front() = -HUGE_VAL;
      if (form == 3) {
        // No order at all, now and then a special value among the keys.
        for (double& k : keys) k = below(9) == 0 ? specials[below(std::size(specials))] : below(20) * 0.25;
      }
      for (int kflag : {1, 2, 3, 4, -1, -4}) {
        std::vector<double> given = keys;
        if (kflag < 0) std::reverse(given.begin(), given.end());
        Rows fast = numbered(given), plain = numbered(given);
        dsort3(fast.x1, fast.y1, fast.x2, fast.x3, n, kflag);
        reference_sort(plain, n, kflag);
        ASSERT_TRUE(same_bits(fast.x1, plain.x1) && same_bits(fast.y1, plain.y1) && same_bits(fast.x2, plain.x2) &&
                    same_bits(fast.x3, plain.x3))
            << n << " rows, form " << form << ", runs to " << run << ", kflag " << kflag;
      }
    }
  }
}

TEST(Dsort3, StopsOnNoRowsAndOnABadKflag) {
  struct Case {
    int n;
    int kflag;
    const char* message;
  };
  const Case cases[] = {
      {0, 2, "ERROR STOP dsort3: n must be positive."},
      {-3, 2, "ERROR STOP dsort3: n must be positive."},
      {0, 9, "ERROR STOP dsort3: n must be positive."},  // n is tested first
      {2, 0, "ERROR STOP dsort3: kflag must be +/-1, +/-2, +/-3, or +/-4."},
      {2, 5, "ERROR STOP dsort3: kflag must be +/-1, +/-2, +/-3, or +/-4."},
      {2, -5, "ERROR STOP dsort3: kflag must be +/-1, +/-2, +/-3, or +/-4."},
  };
  for (const Case& c : cases) {
    Rows r = numbered({2, 1});
    try {
      dsort3(r.x1, r.y1, r.x2, r.x3, c.n, c.kflag);
      ADD_FAILURE() << "no stop for n " << c.n << ", kflag " << c.kflag;
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.status, 1);
      EXPECT_EQ(stop.message, c.message);
    }
    EXPECT_EQ(r.x1, (std::vector<double>{2, 1}));
  }
}

}  // namespace
}  // namespace orvelant
