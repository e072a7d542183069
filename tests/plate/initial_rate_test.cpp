// The line fits and the window rule on small traces worked out by hand: a
// straight trace's whole read, Student's t against R, a saturated end, a
// lag, depletion, a fixed window, missing points, too few points, and the
// blank correction with the scale on a small plate.

#include "plate/initial_rate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plate/line_fits.hpp"
#include "plate/plate_rates.hpp"
#include "plate_fixture.hpp"

namespace orvelant::testing {
namespace {

std::vector<Reading> values(const std::vector<double>& v) {
  std::vector<Reading> out;
  for (double x : v) out.push_back(Reading{PointState::Value, x});
  return out;
}

std::vector<double> seconds(std::size_t n, double step) {
  std::vector<double> t;
  for (std::size_t i = 0; i < n; ++i) t.push_back(step * static_cast<double>(i));
  return t;
}

TEST(LineFits, StudentTAgainstR) {
  // 2 * pt(-t, df) in R.
  const struct {
    double t;
    std::size_t df;
    double p;
  } cases[] = {{2.5, 1, 0.242237883181687},  {2.5, 2, 0.129611720221511},     {3, 5, 0.0300992478974626},
               {1.2, 10, 0.257796300724306}, {4.1, 37, 0.000216995849716768}, {0.3, 120, 0.764696211175186},
               {6, 60, 1.22868461075651e-07}};
  for (const auto& c : cases) EXPECT_NEAR(student_t_two_sided_p(c.t, c.df), c.p, 1e-12 + 1e-9 * c.p) << c.t;
  EXPECT_EQ(student_t_two_sided_p(0.0, 4), 1.0);
}

TEST(LineFits, LineAndCurvature) {
  // y = 2 + 0.5 t with residuals +1, -1, -1, +1 at t = 0, 1, 2, 3:
  // slope 0.5 + (sum (t - 1.5) r) / 5 = 0.5 + 0 ; SSR 4, SE sqrt(4 / 2 / 5).
  const std::vector<double> t{0, 1, 2, 3};
  const LineFit fit = fit_line(t, std::vector<double>{3, 1.5, 2, 4.5});
  EXPECT_DOUBLE_EQ(fit.slope, 0.5);
  EXPECT_DOUBLE_EQ(fit.slope_se, std::sqrt(0.4));
  // SST = sum (y - 2.75)^2 = 0.0625 + 1.5625 + 0.5625 + 3.0625 = 5.25.
  EXPECT_DOUBLE_EQ(fit.r_squared, 1.0 - 4.0 / 5.25);
  // The same residuals are an exact quadratic: infinite t, p 0, and the
  // slope runs from -2.5 to 3.5 around the line's 0.5: steepening 12.
  const CurvatureTest c = test_curvature(t, std::vector<double>{3, 1.5, 2, 4.5});
  EXPECT_LT(c.p, 1e-6);
  EXPECT_NEAR(c.steepening, 12.0, 1e-9);
  // A line exact to rounding is not curved.
  const auto tl = seconds(30, 7.0);
  std::vector<double> yl;
  for (double x : tl) yl.push_back(0.1 + 1e-3 * x);
  EXPECT_GT(test_curvature(tl, yl).p, 0.5);
}

TEST(InitialRate, StraightTraceTakesTheWholeRead) {
  const auto t = seconds(40, 15.0);
  std::vector<double> y;
  for (std::size_t i = 0; i < t.size(); ++i) y.push_back(0.2 + 0.001 * t[i] + (i % 2 ? 0.002 : -0.002));
  const WellRate r = trace_slope(t, values(y), RateOptions{});
  EXPECT_NEAR(r.rate, 0.001, 1e-5);
  EXPECT_EQ(r.points, 40u);
  EXPECT_EQ(r.t_start, 0.0);
  EXPECT_EQ(r.t_end, 585.0);
  EXPECT_FALSE(r.flags.any());
  EXPECT_GT(r.r_squared, 0.999);
}

TEST(InitialRate, SaturationEndsTheWindowBeforeIt) {
  const auto t = seconds(20, 10.0);
  std::vector<Reading> r = values(std::vector<double>(20, 0.0));
  for (std::size_t i = 0; i < 20; ++i) r[i].value = 0.5 + 0.01 * t[i];
  r[3] = Reading{};  // a missing point is skipped
  r[12] = Reading{PointState::OutOfRange, 0.0};
  const WellRate rate = trace_slope(t, r, RateOptions{});
  EXPECT_TRUE(rate.flags.has(RateFlag::Saturated));
  EXPECT_EQ(rate.points, 11u);
  EXPECT_EQ(rate.t_end, 110.0);
  EXPECT_NEAR(rate.rate, 0.01, 1e-12);
  // The reader's ceiling as a number.
  RateOptions at_ceiling;
  at_ceiling.ceiling = 0.6;
  const WellRate clipped = trace_slope(t, values(std::vector<double>{0.5, 0.55, 0.6, 0.6, 0.6}), at_ceiling);
  EXPECT_TRUE(clipped.flags.has(RateFlag::Saturated));
  EXPECT_TRUE(clipped.flags.has(RateFlag::FewPoints));
  EXPECT_TRUE(std::isnan(clipped.rate));  // two usable points
}

TEST(InitialRate, LagMovesTheWindowAndDepletionIsCurved) {
  // A lag: activity 1 - exp(-t / 60) on a rate of 0.002 per second.
  const auto t = seconds(60, 10.0);
  std::vector<double> lag, depleted;
  for (double x : t) {
    lag.push_back(0.1 + 0.002 * (x - 60.0 * (1.0 - std::exp(-x / 60.0))));
    depleted.push_back(0.1 + 1.0 * (1.0 - std::exp(-x / 200.0)));  // first order, 0.005 per second at 0
  }
  const WellRate l = trace_slope(t, values(lag), RateOptions{});
  EXPECT_TRUE(l.flags.has(RateFlag::Lag));
  EXPECT_FALSE(l.flags.has(RateFlag::Curved));
  EXPECT_GT(l.t_start, 120.0);
  EXPECT_NEAR(l.rate, 0.002, 0.002 * 0.02);
  const WellRate d = trace_slope(t, values(depleted), RateOptions{});
  EXPECT_TRUE(d.flags.has(RateFlag::Curved));
  EXPECT_FALSE(d.flags.has(RateFlag::Lag));
  // Without noise the curvature shows at once: the window keeps the first
  // few points, whose slope is the rate near 20 s, 0.005 exp(-0.1).
  EXPECT_EQ(d.t_start, 0.0);
  EXPECT_LE(d.points, 6u);
  EXPECT_NEAR(d.rate, 0.005 * std::exp(-20.0 / 200.0), 0.0002);
  // A fixed window is taken as it is; the flags still say what the trace is.
  RateOptions fixed;
  fixed.window = std::pair{300.0, 400.0};
  const WellRate w = trace_slope(t, values(lag), fixed);
  EXPECT_EQ(w.points, 11u);
  EXPECT_EQ(w.t_start, 300.0);
  EXPECT_EQ(w.t_end, 400.0);
  EXPECT_TRUE(w.flags.has(RateFlag::Lag));
  fixed.window = std::pair{300.0, 320.0};
  EXPECT_TRUE(trace_slope(t, values(lag), fixed).flags.has(RateFlag::FewPoints));
  fixed.min_points = 3;
  EXPECT_FALSE(trace_slope(t, values(lag), fixed).flags.has(RateFlag::FewPoints));
}

TEST(InitialRate, FlagNames) {
  RateFlags f;
  f.set(RateFlag::Negative);
  f.set(RateFlag::Lag);
  f.set(RateFlag::Noisy);
  EXPECT_EQ(flag_names(f), (std::vector<std::string_view>{"lag", "noisy", "negative"}));
  EXPECT_EQ(parse_flag_name("few_points"), RateFlag::FewPoints);
  EXPECT_EQ(parse_flag_name("Lag"), std::nullopt);
}

TEST(PlateRates, BlankCorrectionScaleAndWarnings) {
  // Two blanks drifting 0.001 and 0.003 per second (mean 0.002); A1 rises
  // 0.012, A2 0.0015 per second (below the blanks: negative). Scale 10.
  std::string reads = "Time,A1,A2,A3,B1,B2\n";
  for (int i = 0; i < 10; ++i) {
    const double x = 10.0 * i;
    const double wobble = (i % 2 ? 1e-3 : -1e-3);
    reads += std::to_string(x) + "," + std::to_string(0.1 + 0.012 * x + wobble) + "," +
             std::to_string(0.1 + 0.0015 * x + wobble) + ",0.2," + std::to_string(0.05 + 0.001 * x + wobble) + "," +
             std::to_string(0.05 + 0.003 * x - wobble) + "\n";
  }
  const auto map = std::get<PlateMap>(
      read_plate_map("m.csv", cells_of("well,compound,role\nA1,X,sample\nA2,X,sample\nB1,,blank\nB2,,Empty\nC5,X,\n")));
  const auto plate = std::get<KineticReads>(read_kinetic_reads("p.csv", "p", cells_of(reads)));
  const PlateRates rates = plate_rates(plate, map, RateOptions{}, 10.0);
  EXPECT_EQ(rates.blanks, 2u);
  EXPECT_NEAR(rates.blank_slope, 0.002, 1e-6);
  ASSERT_EQ(rates.wells.size(), 4u);
  EXPECT_NEAR(rates.wells[0].rate.rate, 0.1, 1e-4);
  EXPECT_FALSE(rates.wells[0].rate.flags.any());
  EXPECT_NEAR(rates.wells[1].rate.rate, -0.005, 1e-4);
  EXPECT_TRUE(rates.wells[1].rate.flags.has(RateFlag::Negative));
  EXPECT_TRUE(rates.wells[2].blank);
  EXPECT_NEAR(rates.wells[2].rate.rate, 0.01, 1e-4);  // a blank scaled, not corrected
  EXPECT_FALSE(rates.wells[2].rate.flags.any());
  ASSERT_EQ(rates.warnings.size(), 2u);
  EXPECT_EQ(describe(rates.warnings[0]), "plate p: well A3 is read but not in the map");
  EXPECT_EQ(describe(rates.warnings[1]), "plate p: well C5 is in the map but not in the reads");
  // The SE scales with |F|: noisy is judged on the corrected rate.
  EXPECT_NEAR(rates.wells[0].rate.rate_se, 10.0 * trace_slope(plate.times, plate.wells[0].readings, {}).rate_se, 1e-15);
}

}  // namespace
}  // namespace orvelant::testing
