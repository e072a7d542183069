// The whole fit on small fixtures: the start lines, the stop paths that end
// in "Maximum iterations reached", the pass limit, rejected passes, the
// comparison of the first pass with pass 0, and converging fits.

#include "fit/fit_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "report/fit_lines.hpp"
#include "fit/injected_solves.hpp"
#include "fit/nelder_mead.hpp"
#include "support/model_fixture.hpp"

namespace orvelant::testing {
namespace {

struct FitRun {
  FitEnding ending;
  std::string out;
  std::vector<double> params;
  FitResult result;
};

FitRun fit(ModelFixture& f, const std::vector<double>& start, const FitOptions& options = {}) {
  std::vector<double> var = f.var(start);
  FitState state(static_cast<int>(f.x1.size()), f.nparam);
  ScreenFitObserver lines(f.screen);
  const FitResult result = fit_model(f.data(), var, start, f.bounds, state, lines, options);
  EXPECT_EQ(result.params, std::vector<double>(var.begin(), var.begin() + f.nparam));
  return {result.ending, f.out(), result.params, result};
}

// The screen from the line that begins with the text.
std::string from_line(const std::string& out, const std::string& text) {
  const auto pos = out.find("\n" + text);
  return pos == std::string::npos ? "" : out.substr(pos + 1);
}

// Michaelis-Menten data (Km 0.7, Vmax 3, a little noise) and a start from
// which the passes alternate between rejected and accepted for a while.
const std::vector<double> kMmX{0.5, 1, 2, 3, 4, 5};
const std::vector<double> kMmY{1.2464921677231038, 1.7712757483401289, 2.2321282957791704,
                               2.440798988817793,  2.5559005472447804, 2.6272971206734592};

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

TEST(FitModel, SensitivityStopsAtTheFirstPass) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    const char* eqn;
    std::vector<double> x, y;
    FitEnding ending;
    const char* ssr;  // at pass 0 and pass 1
    const char* message;
  };
  const Case cases[] = {
      // Every vertex of the simplex has the same SSR: the start stands.
      {"the model depends on no parameter",
       "Y=X1",
       {1, 2, 3},
       {1, 2, 4},
       FitEnding::NoSensitiveParameters,
       " 0.10000E+01",
       " No sensitive parameters, stopping!\n"},
      {"a NaN X1 makes a row's model value, and so every sensitivity, NaN",
       "Y=P2*X1/(X1+P1)",
       {1, nan},
       {1, 2},
       FitEnding::NaNSensitivity,
       "         NaN",
       " NaN in Jacobian sensitivity, stopping!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelFixture f(c.eqn, 2, 1, c.x, c.y);
    f.set_bounds({0.1, 0.1}, {10, 10});
    const FitRun r = fit(f, {1, 1});
    EXPECT_EQ(r.ending, c.ending);
    EXPECT_EQ(r.out, start_lines(static_cast<int>(c.x.size()), c.ssr, c.ssr) + c.message +
                         "\n"
                         " Maximum iterations reached\n");
    EXPECT_EQ(r.result.last_pass, 2);
    if (c.ending == FitEnding::NoSensitiveParameters) {
      EXPECT_EQ(r.params, (std::vector<double>{1, 1}));
    }
  }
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

TEST(FitModel, RejectedPassesLeaveGapsInThePassNumbers) {
  ModelFixture f("Y=P2*X1/(X1+P1)", 2, 1, kMmX, kMmY);
  f.set_bounds({-1000, -1000}, {1000, 1000});
  const FitRun r = fit(f, {50, -2});
  EXPECT_EQ(r.ending, FitEnding::Converged);
  const std::vector<FitPass>& passes = r.result.passes;
  ASSERT_GE(passes.size(), 3u);
  EXPECT_EQ(passes[0].number, 0);
  EXPECT_EQ(passes[1].number, 1);
  EXPECT_FALSE(passes[0].lambda || passes[1].lambda);
  // Each pass missing between two reported ones raised lambda tenfold and
  // left the SSR where it was; each reported one lowered lambda tenfold and
  // the SSR below the last reported.
  double lambda = 0.01;
  int skipped = 0;
  for (std::size_t k = 2; k < passes.size(); ++k) {
    SCOPED_TRACE(passes[k].number);
    for (int n = passes[k - 1].number + 1; n < passes[k].number; ++n, ++skipped) lambda *= 10;
    lambda = std::max(lambda / 10, 2.22e-16);
    ASSERT_TRUE(passes[k].lambda.has_value());
    EXPECT_DOUBLE_EQ(*passes[k].lambda, lambda);
    EXPECT_LT(passes[k].ssr, passes[k - 1].ssr);
  }
  EXPECT_GT(skipped, 0);
  // Converged on the last reported pass, at the point whose SSR it reported.
  EXPECT_EQ(r.result.last_pass, passes.back().number);
  EXPECT_EQ(r.result.ssr, passes.back().ssr);
  double ssr = 0;
  for (std::size_t i = 0; i < kMmX.size(); ++i) {
    const double res = kMmY[i] - r.params[1] * (kMmX[i] / (kMmX[i] + r.params[0]));
    ssr += res * res;
  }
  EXPECT_DOUBLE_EQ(r.result.ssr, ssr);
  // One "Iter" line per reported pass, and only those.
  std::size_t lines = 0;
  for (auto pos = r.out.find("\nIter "); pos != std::string::npos; pos = r.out.find("\nIter ", pos + 1)) ++lines;
  EXPECT_EQ(lines, passes.size());
}

TEST(FitModel, NineteenFailedSolvesStopAtTheLambdaLimit) {
  // 18 failed solves raise lambda from 0.01 to 0.01 * 10^18, cut to 4.5e15;
  // the 19th, at pass 20, stops. Nothing is printed before it.
  ModelFixture f("Y=P2*X1/(X1+P1)", 2, 1, kMmX, kMmY);
  f.set_bounds({-1000, -1000}, {1000, 1000});
  const FitRun r = fit(f, {1, 1}, FitOptions{.solve = failing_solve, .held = {}});
  EXPECT_EQ(r.ending, FitEnding::SingularAtLambdaLimit);
  EXPECT_EQ(r.result.last_pass, 20);
  ASSERT_EQ(r.result.passes.size(), 2u);
  EXPECT_EQ(r.params, r.result.simplex);
  const std::string tail = from_line(r.out, "Iter    1 SSR: ");
  EXPECT_EQ(tail.substr(tail.find('\n') + 1),
            " Singular system at lambda limit, stopping\n"
            "\n"
            " Maximum iterations reached\n");
}

TEST(FitModel, PassLimitEndsAfterPass1000) {
  // Exact data y = 5 x. The solve takes a thousandth of the solved step, so
  // every pass is accepted and moves P1 a thousandth (less the damping) of
  // the way to 5: the SSR falls by about 0.2 % a pass, never by the
  // relative 1e-12 that convergence needs.
  ModelFixture f("Y=P1*X1", 1, 1, {1, 2, 3}, {5, 10, 15});
  const FitRun r = fit(f, {1}, FitOptions{.solve = shortened_solve(1e-3), .held = {}});
  EXPECT_EQ(r.ending, FitEnding::PassLimit);
  EXPECT_EQ(r.result.last_pass, 1000);
  const std::vector<FitPass>& passes = r.result.passes;
  ASSERT_EQ(passes.size(), 1001u);
  double lambda = 0.01;
  double distance = r.result.simplex[0] - 5;
  for (int k = 2; k <= 1000; ++k) {
    const FitPass& pass = passes[static_cast<std::size_t>(k)];
    ASSERT_EQ(pass.number, k);
    // Each step is 1e-3 / (1 + lambda) of the distance, at the lambda before
    // the pass; lambda then falls tenfold down to 2.22e-16, which 14
    // acceptances reach.
    distance *= 1 - 1e-3 / (1 + lambda);
    lambda = std::max(lambda / 10, 2.22e-16);
    ASSERT_DOUBLE_EQ(*pass.lambda, lambda) << k;
    if (k >= 15) {
      ASSERT_EQ(*pass.lambda, 2.22e-16) << k;
    }
  }
  EXPECT_DOUBLE_EQ(*passes[14].lambda, 1e-15);
  EXPECT_NEAR(r.result.ssr, 14 * distance * distance, 1e-8 * r.result.ssr);
  const std::string last = from_line(r.out, "Iter 1000 SSR: ");
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last.substr(last.find(" Lambda: ")),
            " Lambda:  0.22200E-15\n"
            "\n"
            " Maximum iterations reached\n");
}

TEST(FitModel, FirstPassIsComparedWithTheSsrBeforeTheSimplexStage) {
  // y = 2 x in a box [0, 1]: the simplex stage ends near the upper bound,
  // with an SSR well below that of pass 0. Steps of 1e-13 of the solved one
  // each lower the SSR by about 2e-13 of itself. Compared with pass 0, pass 2
  // does not converge; pass 3, compared with pass 2, does.
  ModelFixture f("Y=P1*X1", 1, 1, {1, 2, 3}, {2, 4, 6});
  f.set_bounds({0}, {1});
  const FitRun r = fit(f, {0.5}, FitOptions{.solve = shortened_solve(1e-13), .held = {}});
  EXPECT_EQ(r.ending, FitEnding::Converged);
  std::vector<int> numbers;
  for (const FitPass& p : r.result.passes) numbers.push_back(p.number);
  EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2, 3}));
  const std::vector<FitPass>& passes = r.result.passes;
  EXPECT_LT(passes[1].ssr, passes[0].ssr / 2);
  EXPECT_LT((passes[1].ssr - passes[2].ssr) / passes[2].ssr, 1e-12);
}

}  // namespace
}  // namespace orvelant::testing

namespace orvelant::testing {
namespace {

// A held parameter keeps its initial estimate to the bit through the simplex
// and every pass; the others are fitted: with Km held, Michaelis-Menten is
// linear in Vmax, whose least-squares value has a closed form.
TEST(FitModel, HeldParameterStaysAtItsEstimateWhileTheOthersFit) {
  const std::vector<double> x{0.5, 1, 2, 3, 4, 5}, y{1.25, 1.77, 2.23, 2.52, 2.61, 2.79};
  for (const double km : {0.7, 1.3, 2.9}) {
    SCOPED_TRACE(km);
    ModelFixture f("Y=P2*X1/(X1+P1)", 2, 1, x, y);
    f.set_bounds({0.01, 0.01}, {100, 100});
    FitOptions options;
    options.held = {1, 0};
    const FitRun r = fit(f, {km, 1.0}, options);
    EXPECT_EQ(r.params[0], km);
    double sfy = 0, sff = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double g = x[i] / (x[i] + km);
      sfy += g * y[i];
      sff += g * g;
    }
    EXPECT_NEAR(r.params[1], sfy / sff, 1e-6 * sfy / sff);
  }
}

}  // namespace
}  // namespace orvelant::testing
