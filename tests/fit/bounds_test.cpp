// The bound-limited step: one common factor for the whole step, 1 % of the
// range kept inside a bound, the non-finite guard, clamping a single point
// and the masks.

#include "fit/bounds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace orvelant {
namespace {

// The size of lo sets the number of parameters, so hi must be at least as long.
MaskBounds box(std::vector<double> lo, std::vector<double> hi) {
  MaskBounds mb;
  mb.reset(static_cast<int>(lo.size()), lo, hi);
  return mb;
}

TEST(MaskBounds, ResetLeavesEveryParameterFree) {
  std::vector<double> lo{1, 2, 3, 4}, hi{5, 6, 7, 8};
  MaskBounds mb;
  // The count decides, not the vectors: with 3, the fourth pair of bounds is left out. A mask of 1
  // means free.
  mb.reset(3, lo, hi);
  EXPECT_EQ(mb.pboundlo, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(mb.pboundhi, (std::vector<double>{5, 6, 7}));
  EXPECT_EQ(mb.pmask, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(mb.maskidx, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(mb.masked, 0);
  EXPECT_EQ(mb.unmasked, 3);
}

TEST(Pboundalpha, CutsTheStepBackIntoTheBox) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The inset margin is (h - l) * (1 - 0.99), which is not exactly 0.01 * (h - l).
  const double margin10 = 10.0 * 0.010000000000000009;
  // From 1 towards 3 with the bound at 2: (2-1)/(3-1) = 0.5, times 0.99 is 0.495.
  const double half = 0.5 * 0.99;  // ((h - c) / (b - c)) * 0.99 with a half step
  // From 5 towards 25 with the bound at 10: 0.25 * 0.99 = 0.2475. Being less than 0.495, it also
  // scales the third parameter, which would have stayed in its box: 50 - 0.2475*10 = 47.525.
  const double quarter = ((10.0 - 5.0) / (25.0 - 5.0)) * 0.99;
  struct Case {
    const char* what;
    std::vector<double> lo, hi, pold, pnew, expected;
  };
  // An old value on the bound would give the factor (10-10)/(12-10) = 0 and hold every parameter
  // still. It is therefore placed the margin inside, at 9.9, and the other parameter takes its
  // full step.
  const Case cases[] = {
      {"inside: c + 1 * (b - c)", {0, 0}, {10, 10}, {1, 2}, {3, 0.5}, {1 + 1.0 * (3 - 1), 2 + 1.0 * (0.5 - 2)}},
      {"one overshoot scales every parameter by 0.495",
       {0, 0},
       {2, 10},
       {1, 4},
       {3, 6},
       {1 + half * (3 - 1), 4 + half * (6 - 4)}},
      {"two overshoots: the smaller factor serves all",
       {0, 0, 0},
       {2, 10, 100},
       {1, 5, 50},
       {3, 25, 40},
       {1 + quarter * (3 - 1), 5 + quarter * (25 - 5), 50 + quarter * (40 - 50)}},
      {"overshoot of the lower bound", {0, 0}, {10, 10}, {2, 5}, {-2, 7}, {2 + half * (-2 - 2), 5 + half * (7 - 5)}},
      {"old value on the upper bound: placed inside, alpha untouched",
       {0, 0},
       {10, 10},
       {10, 1},
       {12, 3},
       {10 - margin10, 1 + 1.0 * (3 - 1)}},
      {"old value below the lower bound moving further out", {0, 0}, {10, 10}, {-1, 1}, {-3, 3}, {0 + margin10, 3}},
      {"NaN proposal returns the old point", {0, 0}, {10, 10}, {1, 2}, {nan, 5}, {1, 2}},
      {"infinite proposal returns the old point", {0, 0}, {10, 10}, {1, 2}, {5, -inf}, {1, 2}},
      {"largest double counts as infinite", {0, 0}, {10, 10}, {1, 2}, {5, std::numeric_limits<double>::max()}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MaskBounds mb = box(c.lo, c.hi);
    // The proposal is overwritten with the result, so each case works on a copy.
    std::vector<double> pnew = c.pnew;
    pboundalpha(c.pold, pnew, static_cast<int>(pnew.size()), mb);
    EXPECT_EQ(pnew, c.expected);
  }
}

TEST(Pboundalpha, OvershootLandsJustInsideTheBound) {
  MaskBounds mb = box({0}, {2});
  std::vector<double> pnew{3};
  pboundalpha(std::vector<double>{1}, pnew, 1, mb);
  EXPECT_DOUBLE_EQ(pnew[0], 1.99);
}

TEST(Pboundalpha, OnBoundMayMoveBelowOldValue) {
  MaskBounds mb = box({0}, {1});
  std::vector<double> pnew{1.5};
  pboundalpha(std::vector<double>{1}, pnew, 1, mb);
  EXPECT_EQ(pnew[0], 1.0 - 0.010000000000000009);
  EXPECT_LT(pnew[0], 1.0);
}

TEST(Pboundalpha, ClampsASinglePointInPlace) {
  MaskBounds mb = box({0, 0}, {2, 1});
  std::vector<double> x{5, 0.5};
  // Passing one vector as both old and new point makes the step 0, so there is no step to scale; a
  // value outside is placed the margin inside: 5 becomes 2 - 0.02 = 1.98. pboundalpha must
  // therefore accept both arguments in the same storage.
  pboundalpha(x, x, 2, mb);
  EXPECT_EQ(x[0], 2.0 - 2.0 * 0.010000000000000009);
  EXPECT_DOUBLE_EQ(x[0], 1.98);
  EXPECT_EQ(x[1], 0.5);

  std::vector<double> below{-7, 3};
  pboundalpha(below, below, 2, mb);
  EXPECT_EQ(below, (std::vector<double>{0 + 2.0 * 0.010000000000000009, 1 - 0.010000000000000009}));
}

TEST(Pboundalpha, MaskedParameterIsLeftAlone) {
  MaskBounds mb = box({0, 0}, {2, 2});
  mb.pmask[1] = 0;
  std::vector<double> pnew{3, 50};
  pboundalpha(std::vector<double>{1, 1}, pnew, 2, mb);
  // The fixed 50 lies outside its box but has no say in the factor; counted, it would give
  // (2-1)/(50-1)*0.99, about 0.02, in place of 0.495.
  EXPECT_DOUBLE_EQ(pnew[0], 1.99);
  EXPECT_EQ(pnew[1], 50);

  // The non-finite guard restores the fixed parameters too.
  std::vector<double> bad{std::nan(""), 50};
  pboundalpha(std::vector<double>{1, 1}, bad, 2, mb);
  EXPECT_EQ(bad, (std::vector<double>{1, 1}));
}

}  // namespace
}  // namespace orvelant
