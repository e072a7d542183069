// The whole fit on small fixtures: the start lines, the stop paths that end
// in "Maximum iterations reached", and a converging fit.

#include "fit/levenberg_marquardt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fit/fit_lines.hpp"
#include "fit/model_fixture.hpp"
#include "fit/nelder_mead.hpp"

namespace orvelant::testing {
namespace {

struct FitRun {
  FitEnding ending;
  std::string out;
  std::vector<double> params;
};

FitRun fit(ModelFixture& f, const std::vector<double>& start) {
  std::vector<double> var = f.var(start);
  FitState state(static_cast<int>(f.x1.size()), f.nparam);
  ScreenFitObserver lines(f.screen);
  const FitResult result = fit_model(f.data(), var, start, f.bounds, state, lines);
  EXPECT_EQ(result.params, std::vector<double>(var.begin(), var.begin() + f.nparam));
  return {result.ending, f.out(), result.params};
}

// The lines before the first pass, for bounds 0.1 and 10 on both of two
// parameters.
std::string start_lines(int ndata, const std::string& ssr0, const std::string& ssr1) {
  return "\n"
         " Model lower and upper bounds:\n"
         "  1.000000E-01  1.000000E-01\n"
         "  1.000000E+01  1.000000E+01\n"
         "\n"
         "Starting nonlinear regression...\n"
         " Data points:           " +
         std::to_string(ndata) +
         "\n"
         " Parameters:           2\n"
         "\n"
         "Iter    0 SSR: " +
         ssr0 +
         "\n"
         "Iter    1 SSR: " +
         ssr1 + "\n";
}

TEST(FitModel, NoSensitiveParameterStopsAtTheFirstPass) {
  // The model depends on no parameter at all.
  ModelFixture f("Y=X1", 2, 1, {1, 2, 3}, {1, 2, 4});
  f.set_bounds({0.1, 0.1}, {10, 10});
  const FitRun r = fit(f, {1, 1});
  EXPECT_EQ(r.ending, FitEnding::NoSensitiveParameters);
  EXPECT_EQ(r.out, start_lines(3, " 0.10000E+01", " 0.10000E+01") +
                       " No sensitive parameters, stopping!\n"
                       "\n"
                       " Maximum iterations reached\n");
  // The simplex result stands: every vertex had the same SSR, so the start.
  EXPECT_EQ(r.params, (std::vector<double>{1, 1}));
}

TEST(FitModel, EighteenRejectionsRaiseLambdaToItsLimit) {
  // The start already fits exactly: every solved step is zero and no trial
  // SSR is strictly below 0.
  ModelFixture f("Y=P1*X1+P2", 2, 1, {1, 2, 3}, {2, 4, 6});
  f.set_bounds({-10, -10}, {10, 10});
  const FitRun r = fit(f, {2, 0});
  EXPECT_EQ(r.ending, FitEnding::LambdaTooLarge);
  EXPECT_EQ(r.out,
            "\n"
            " Model lower and upper bounds:\n"
            " -1.000000E+01 -1.000000E+01\n"
            "  1.000000E+01  1.000000E+01\n"
            "\n"
            "Starting nonlinear regression...\n"
            " Data points:           3\n"
            " Parameters:           2\n"
            "\n"
            "Iter    0 SSR:  0.00000E+00\n"
            "Iter    1 SSR:  0.00000E+00\n"
            "\n"
            " Lambda too large, stopping\n"
            "\n"
            " Maximum iterations reached\n");
  EXPECT_EQ(r.params, (std::vector<double>{2, 0}));
}

TEST(FitModel, NaNSensitivityStops) {
  // A NaN X1 makes a row's model value, and so every sensitivity, NaN.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ModelFixture f("Y=P2*X1/(X1+P1)", 2, 1, {1, nan}, {1, 2});
  f.set_bounds({0.1, 0.1}, {10, 10});
  const FitRun r = fit(f, {1, 1});
  EXPECT_EQ(r.ending, FitEnding::NaNSensitivity);
  EXPECT_EQ(r.out, start_lines(2, "         NaN", "         NaN") +
                       " NaN in Jacobian sensitivity, stopping!\n"
                       "\n"
                       " Maximum iterations reached\n");
}

TEST(FitModel, ConvergesOnExactMichaelisMentenData) {
  // y = 4 x / (x + 0.5) exactly; the fit finds Km 0.5 and Vmax 4.
  std::vector<double> x{0.1, 0.25, 0.5, 1, 2, 4}, y;
  for (double v : x) y.push_back(4 * v / (v + 0.5));
  ModelFixture f("Y=P2*X1/(X1+P1)", 2, 1, x, y);
  f.set_bounds({0.1, 0.1}, {10, 10});
  const FitRun r = fit(f, {1, 1});
  EXPECT_EQ(r.ending, FitEnding::Converged);
  EXPECT_NEAR(r.params[0], 0.5, 1e-7);
  EXPECT_NEAR(r.params[1], 4.0, 1e-6);
  const std::string tail = "\n Convergence achieved!\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  // Only accepted passes print, each with its lambda; pass numbers rise.
  EXPECT_NE(r.out.find("Iter    2 SSR: "), std::string::npos);
  EXPECT_NE(r.out.find(" Lambda:  0.10000E-02\n"), std::string::npos);
}

TEST(FitModel, InsensitiveParameterIsFrozenAtTheSimplexResult) {
  // P1 has no effect: every pass freezes it, so it keeps the value the
  // simplex stage left, while P2 is fitted to the slope.
  const std::vector<double> x{1, 2, 3, 4, 5}, y{3.1, 5.9, 9.2, 11.8, 15.1};
  ModelFixture f("Y=P2*X1", 2, 1, x, y);
  f.set_bounds({0.1, 0.1}, {10, 10});
  std::vector<double> steps{0.1, 0.1}, simplex(2);
  nelder_mead(std::vector<double>{1, 1}, f.data(), f.var({1, 1}), f.bounds, steps, 1e-8, 100, simplex);

  ModelFixture g("Y=P2*X1", 2, 1, x, y);
  g.set_bounds({0.1, 0.1}, {10, 10});
  const FitRun r = fit(g, {1, 1});
  EXPECT_EQ(r.ending, FitEnding::Converged);
  EXPECT_EQ(r.params[0], simplex[0]);
  double sxy = 0, sxx = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxy += x[i] * y[i];
    sxx += x[i] * x[i];
  }
  EXPECT_NEAR(r.params[1], sxy / sxx, 1e-7);
}

}  // namespace
}  // namespace orvelant::testing
