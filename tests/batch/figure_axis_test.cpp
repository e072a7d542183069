// Axes of the figures: nice steps, ranges widened to whole steps, labels
// without rounding noise, and number texts that no locale changes.

#include "batch/figure_axis.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orvelant::batch {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<std::string> labels(const Axis& a) {
  std::vector<std::string> l;
  for (const AxisTick& t : a.ticks) l.push_back(t.label);
  return l;
}

struct AxisCase {
  const char* what;
  double lo, hi;
  int max_intervals;
  std::vector<std::string> expected;
};

// Worked by hand: the first of 1, 2, 5 x 10^n (from a tenth of the range
// over the intervals upwards) whose whole steps cover the range in at most
// max_intervals.
TEST(NiceAxis, PicksTheSmallestNiceStepThatFits) {
  const std::vector<AxisCase> cases{
      {"substrate up to 16", 0, 16, 8, {"0", "2", "4", "6", "8", "10", "12", "14", "16"}},
      {"rates up to 116 round up", 0, 116, 8, {"0", "20", "40", "60", "80", "100", "120"}},
      {"residuals either side of zero", -0.37, 0.52, 4, {"-0.5", "0", "0.5", "1"}},
      {"a value on a tick adds no step", 0, 1.1, 8, {"0", "0.2", "0.4", "0.6", "0.8", "1", "1.2"}},
      {"large values in exponent form", 0, 3e7, 8, {"0", "5e6", "1e7", "1.5e7", "2e7", "2.5e7", "3e7"}},
      {"small values in exponent form",
       0,
       4e-6,
       8,
       {"0", "5e-7", "1e-6", "1.5e-6", "2e-6", "2.5e-6", "3e-6", "3.5e-6", "4e-6"}},
      {"ends swapped", 16, 0, 8, {"0", "2", "4", "6", "8", "10", "12", "14", "16"}},
      {"one value widened by a tenth", 0.3, 0.3, 8, {"0.27", "0.28", "0.29", "0.3", "0.31", "0.32", "0.33"}},
      {"zero alone", 0, 0, 8, {"-1", "-0.5", "0", "0.5", "1"}},
      {"non-finite ends read as zero", kNaN, kInf, 8, {"-1", "-0.5", "0", "0.5", "1"}},
      {"the largest doubles kept finite", -1e308, 1e308, 8, {"-1e300", "-5e299", "0", "5e299", "1e300"}},
  };
  for (const AxisCase& c : cases) {
    const Axis a = nice_axis(c.lo, c.hi, c.max_intervals);
    EXPECT_EQ(labels(a), c.expected) << c.what;
    ASSERT_FALSE(a.ticks.empty()) << c.what;
    EXPECT_EQ(a.lo, a.ticks.front().value) << c.what;
    EXPECT_EQ(a.hi, a.ticks.back().value) << c.what;
  }
}

// One notation per axis: when one label needs the exponent form (below
// 1e-5 or from 1e7 on), every label has it.
TEST(NiceAxis, EveryLabelOfAnAxisIsInOneNotation) {
  const std::vector<AxisCase> cases{
      {"tiny rates", 0, 1e-5, 5, {"0", "2e-6", "4e-6", "6e-6", "8e-6", "1e-5"}},
      {"a micromolar Vmax", 0, 1.2e-6, 6, {"0", "2e-7", "4e-7", "6e-7", "8e-7", "1e-6", "1.2e-6"}},
      {"from 1e-5 up, plain", 0, 5e-5, 5, {"0", "0.00001", "0.00002", "0.00003", "0.00004", "0.00005"}},
      {"negative large", -2e7, 0, 4, {"-2e7", "-1.5e7", "-1e7", "-5e6", "0"}},
  };
  for (const AxisCase& c : cases) EXPECT_EQ(labels(nice_axis(c.lo, c.hi, c.max_intervals)), c.expected) << c.what;
}

// Worked by hand: whole decades from the one at or below lo to the one at
// or above hi; a range within two decades gets 1, 2 and 5 of each.
TEST(LogAxis, DecadesOrOneTwoFive) {
  const std::vector<AxisCase> cases{
      {"five decades", 0.01, 500, 8, {"0.01", "0.1", "1", "10", "100", "1000"}},
      {"a range in one decade", 2.5, 8, 8, {"2", "5", "10"}},
      {"two decades", 0.5, 16, 8, {"0.5", "1", "2", "5", "10", "20"}},
      {"a value on a decade adds none", 1, 1000, 8, {"1", "10", "100", "1000"}},
      {"many decades, every second", 1e-9, 1e6, 8, {"1e-10", "1e-8", "1e-6", "1e-4", "1e-2", "1e0", "1e2", "1e4", "1e6"}},
      {"nanomolar doses in one notation", 1e-9, 1e-6, 8, {"1e-9", "1e-8", "1e-7", "1e-6"}},
      {"a bad end takes the other's value", -1, 30, 8, {"20", "50"}},
  };
  for (const AxisCase& c : cases) {
    const Axis a = log_axis(c.lo, c.hi, c.max_intervals);
    EXPECT_EQ(labels(a), c.expected) << c.what;
    EXPECT_TRUE(a.log) << c.what;
    if (c.lo > 0) EXPECT_LE(a.lo, c.lo) << c.what;
    EXPECT_GE(a.hi, c.hi) << c.what;
  }
}

TEST(NiceAxis, TickValuesAreTheirLabelsReadBack) {
  // 0.6 is not 3 * 0.2 in doubles: a value computed by steps would carry
  // that into the drawing and the label.
  const Axis a = nice_axis(0, 1.1, 8);
  ASSERT_EQ(a.ticks.size(), 7u);
  EXPECT_EQ(a.ticks[3].value, 0.6);
  EXPECT_EQ(a.ticks[6].value, 1.2);
}

TEST(NiceAxis, AlwaysCoversTheRangeWithEvenSteps) {
  const std::vector<std::pair<double, double>> ranges{{0, 91.7},          {-3.2, 0},   {0.001, 0.0013}, {-1e-3, 5e-4},
                                                      {1e10, 1e10 + 3e3}, {0, 1e-190}, {-7, 7},         {123, 124}};
  for (const auto& [lo, hi] : ranges) {
    for (int max : {2, 4, 8}) {
      const Axis a = nice_axis(lo, hi, max);
      ASSERT_GE(a.ticks.size(), 2u) << lo << " " << hi;
      EXPECT_LE(a.ticks.size(), static_cast<std::size_t>(max + 1)) << lo << " " << hi << " " << max;
      EXPECT_LE(a.lo, lo) << lo << " " << hi;
      EXPECT_GE(a.hi, hi) << lo << " " << hi;
      const double step = a.ticks[1].value - a.ticks[0].value;
      for (std::size_t k = 1; k < a.ticks.size(); ++k) {
        EXPECT_NEAR(a.ticks[k].value - a.ticks[k - 1].value, step, std::fabs(step) * 1e-6) << lo << " " << hi;
      }
    }
  }
}

TEST(FigureNumbers, DisplayAndCoordinateTexts) {
  EXPECT_EQ(display_number(0.770841234, 6), "0.770841");
  EXPECT_EQ(display_number(104.4463, 6), "104.446");
  EXPECT_EQ(display_number(-0.0, 6), "0");
  EXPECT_EQ(display_number(kNaN, 6), "nan");
  EXPECT_EQ(display_number(-kInf, 6), "-inf");
  EXPECT_EQ(display_number(0.000123456, 3), "0.000123");
  EXPECT_EQ(coordinate(1.5), "1.50");
  EXPECT_EQ(coordinate(-3.25), "-3.25");
  EXPECT_EQ(coordinate(-0.001), "0.00");
  EXPECT_EQ(coordinate(kNaN), "0.00");
}

}  // namespace
}  // namespace orvelant::batch
