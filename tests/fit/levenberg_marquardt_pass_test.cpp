// One Levenberg-Marquardt pass on its own, with the solve injected where a
// case needs it: what an accepted, a rejected and a failed pass leave
// behind, lambda's floors and its limit, and the three criteria of the
// convergence test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

#include "fit/injected_solves.hpp"
#include "fit/fit_model.hpp"
#include "support/model_fixture.hpp"

namespace orvelant::testing {
namespace {

// The convergence test's tolerances, single-precision literals widened to
// double: the relative SSR change 1e-12, and the roots of 1e-11 (gradient)
// and 1e-12 (step).
const double kSsrTolerance = static_cast<double>(1e-12f);
const double kGradientTolerance = std::sqrt(static_cast<double>(1e-11f));
const double kStepTolerance = std::sqrt(static_cast<double>(1e-12f));

// Y = P1*X1 + P2*X2 on four rows whose X columns do not overlap, so that
// JTJ is diag(1e4, 1e4). The observations are opt.X plus eps times a pattern
// orthogonal to both columns: opt is the least-squares point, the smallest
// SSR is 200 eps^2, and the scaled gradient of parameter k at opt + d is
// 1e4 d_k / sqrt(1e4) = 100 d_k.
constexpr double kX1[] = {60, 80, 0, 0};
constexpr double kX2[] = {0, 0, 60, 80};
constexpr double kPattern[] = {8, -6, 8, -6};

ModelFixture plane(double opt1, double opt2, double eps) {
  std::vector<double> y;
  for (std::size_t i = 0; i < 4; ++i) y.push_back(opt1 * kX1[i] + opt2 * kX2[i] + eps * kPattern[i]);
  return ModelFixture("Y=P1*X1+P2*X2", 2, 2, std::vector<double>(std::begin(kX1), std::end(kX1)), y,
                      std::vector<double>(std::begin(kX2), std::end(kX2)));
}

double plane_ssr(const ModelFixture& f, double p1, double p2) {
  double s = 0.0;
  for (std::size_t i = 0; i < 4; ++i) {
    const double r = f.y1[i] - (p1 * kX1[i] + p2 * kX2[i]);
    s += r * r;
  }
  return s;
}

// The gradient of the convergence test worked out from the model: column k
// of J is -X_k, so |(J^T r)_k| / sqrt((J^T J)_kk) = |sum X_k r| / |X_k|.
double scaled_gradient(const ModelFixture& f, const double* xk, double p1, double p2) {
  double g = 0.0, norm2 = 0.0;
  for (std::size_t i = 0; i < 4; ++i) {
    g += xk[i] * (f.y1[i] - (p1 * kX1[i] + p2 * kX2[i]));
    norm2 += xk[i] * xk[i];
  }
  return std::fabs(g) / std::sqrt(norm2);
}

struct SeenPasses : FitObserver {
  std::vector<FitPass> passes;
  void pass(int number, double ssr, std::optional<double> lambda) override { passes.push_back({number, ssr, lambda}); }
};

// One pass's world at the point p: the data, the evaluation vector, the fit
// state and the solver, initialised so that the first test compares with
// ssr_before.
struct Pass {
  Pass(ModelFixture& f, const std::vector<double>& p, double ssr_before, ScaledSolve solve = {})
      : data(f.data()),
        var(f.var(p)),
        state(data.ndata(), data.nparam()),
        lm(data, var, f.bounds, state, seen, std::move(solve)) {
    lm.init(ssr_before);
  }

  FitData data;
  std::vector<double> var;
  FitState state;
  SeenPasses seen;
  LevenbergMarquardt lm;
};

const double kFar = 1e9;  // a previous SSR far from any reached here: no convergence

TEST(OnePass, AcceptedStepTakesTheTrialPointAndLowersLambda) {
  ModelFixture f = plane(0.3, 0.4, 10);
  Pass p(f, {0.31, 0.42}, kFar);
  const PassOutcome r = p.lm.one_step(7);
  EXPECT_EQ(r, PassOutcome::Accepted);
  EXPECT_FALSE(ending_of(r).has_value());
  // The damped diagonal system (1 + 0.01) 1e4 dp = 1e4 d gives dp = d / 1.01,
  // up to the central differences of the Jacobian.
  EXPECT_NEAR(p.var[0], 0.31 - 0.01 / 1.01, 1e-10);
  EXPECT_NEAR(p.var[1], 0.42 - 0.02 / 1.01, 1e-10);
  // The residuals and the SSR are those of the new point.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(p.state.resid[i], f.y1[i] - (p.var[0] * kX1[i] + p.var[1] * kX2[i])) << i;
  }
  EXPECT_EQ(p.lm.ssr(), plane_ssr(f, p.var[0], p.var[1]));
  EXPECT_EQ(p.lm.ssr_previous(), p.lm.ssr());
  EXPECT_DOUBLE_EQ(p.lm.lambda(), 0.001);
  ASSERT_EQ(p.seen.passes.size(), 1u);
  EXPECT_EQ(p.seen.passes[0].number, 7);
  EXPECT_EQ(p.seen.passes[0].ssr, p.lm.ssr());
  EXPECT_EQ(p.seen.passes[0].lambda, p.lm.lambda());
}

// A pass that does not move keeps the point, its residuals and its SSR, and
// reports nothing.
void expect_unmoved(const Pass& p, const std::vector<double>& var, const std::vector<double>& resid, double ssr) {
  EXPECT_EQ(p.var, var);
  EXPECT_EQ(p.state.resid, resid);
  EXPECT_EQ(p.lm.ssr(), ssr);
  EXPECT_TRUE(p.seen.passes.empty());
}

TEST(OnePass, RejectedStepRestoresThePoint) {
  struct Case {
    const char* what;
    std::vector<double> dp;
  };
  const Case cases[] = {
      {"uphill, away from the least-squares point", {-0.02, -0.04}},
      {"no step: an equal SSR is not below", {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelFixture f = plane(0.3, 0.4, 10);
    Pass p(f, {0.31, 0.42}, kFar, fixed_step(c.dp));
    const std::vector<double> var = p.var, resid = p.state.resid;
    const double ssr = p.lm.ssr();
    EXPECT_EQ(p.lm.one_step(2), PassOutcome::Rejected);
    expect_unmoved(p, var, resid, ssr);
    EXPECT_DOUBLE_EQ(p.lm.lambda(), 0.1);
  }
}

TEST(OnePass, NaNTrialSsrIsRejected) {
  // sqrt(P1) at the trial P1 = -1 is NaN.
  ModelFixture f("Y=S(P1)*X1", 1, 1, {1, 2}, {2, 4});
  Pass p(f, {1}, kFar, fixed_step({2}));
  const std::vector<double> var = p.var, resid = p.state.resid;
  EXPECT_EQ(p.lm.one_step(2), PassOutcome::Rejected);
  expect_unmoved(p, var, resid, (2.0 - 1.0) * (2.0 - 1.0) + (4.0 - 2.0) * (4.0 - 2.0));
}

TEST(OnePass, LambdaAfterAPassThatDoesNotMove) {
  const double floor_failed = static_cast<double>(1e-10f);  // the single-precision 1e-10
  struct Case {
    const char* what;
    bool solve_fails;  // else the step is rejected
    double before;
    double after;
    PassOutcome outcome;
    std::optional<FitEnding> ending;
  };
  const Case cases[] = {
      {"failed solve: tenfold", true, 0.01, 0.1, PassOutcome::SolveFailed, std::nullopt},
      {"failed solve: raised to its floor", true, 1e-20, floor_failed, PassOutcome::SolveFailed, std::nullopt},
      {"failed solve: cut to the limit", true, 4.4e15, 4.5e15, PassOutcome::SolveFailed, std::nullopt},
      {"failed solve at the limit stops", true, 4.5e15, 4.5e15, PassOutcome::SingularAtLambdaLimit, FitEnding::SingularAtLambdaLimit},
      {"rejection: tenfold", false, 0.01, 0.1, PassOutcome::Rejected, std::nullopt},
      {"rejection: tenfold without a floor", false, 1e-20, 1e-19, PassOutcome::Rejected, std::nullopt},
      {"rejection: just below the limit", false, 4.4e14, 4.4e15, PassOutcome::Rejected, std::nullopt},
      {"rejection reaching the limit stops", false, 4.5e14, 4.5e15, PassOutcome::LambdaTooLarge, FitEnding::LambdaTooLarge},
      {"rejection cut to the limit stops", false, 1e15, 4.5e15, PassOutcome::LambdaTooLarge, FitEnding::LambdaTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelFixture f = plane(0.3, 0.4, 10);
    Pass p(f, {0.31, 0.42}, kFar, c.solve_fails ? ScaledSolve(failing_solve) : fixed_step({-0.02, -0.04}));
    const std::vector<double> var = p.var, resid = p.state.resid;
    const double ssr = p.lm.ssr();
    p.lm.set_lambda(c.before);
    const PassOutcome r = p.lm.one_step(2);
    EXPECT_EQ(r, c.outcome);
    EXPECT_EQ(ending_of(r), c.ending);
    EXPECT_DOUBLE_EQ(p.lm.lambda(), c.after);
    expect_unmoved(p, var, resid, ssr);
  }
}

TEST(OnePass, AcceptanceLowersLambdaDownToItsFloor) {
  struct Case {
    double before;
    double after;
  };
  const Case cases[] = {{0.01, 0.001}, {1e10, 1e9}, {1e-15, 2.22e-16}, {1e-20, 2.22e-16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    ModelFixture f = plane(0.3, 0.4, 10);
    Pass p(f, {0.31, 0.42}, kFar);
    p.lm.set_lambda(c.before);
    EXPECT_EQ(p.lm.one_step(2), PassOutcome::Accepted);
    EXPECT_DOUBLE_EQ(p.lm.lambda(), c.after);
    ASSERT_EQ(p.seen.passes.size(), 1u);
    EXPECT_EQ(p.seen.passes[0].lambda, p.lm.lambda());
  }
}

// The step criterion: |dp| < 1e-6 (|p| + 1e-6) with |dp| the norm of the
// whole solved step and |p| that of the whole accepted point, whatever the
// gradient. Every case starts 1e-3 from opt in both parameters, where the
// scaled gradient is 0.1, and steps along (1, 1), downhill.
TEST(ConvergenceTest, StepCriterion) {
  struct Case {
    const char* what;
    double step;    // |dp| in units of the threshold
    double cut;     // the share of the step a lower bound leaves; 1 for none
    double excess;  // relative excess of the previous SSR over the new one
    PassOutcome outcome;
  };
  const Case cases[] = {
      // Dropping either component of |p| lowers the threshold below 0.85.
      {"step below the threshold", 0.85, 1, 0, PassOutcome::Converged},
      // Halving |dp|, or dropping either of its components, makes it 0.85 or less.
      {"step above the threshold", 1.2, 1, 0, PassOutcome::Accepted},
      {"solved step above, cut short by the box", 1.2, 0.3, 0, PassOutcome::Accepted},
      {"small step, but the SSR still falls", 0.5, 1, 2e-12, PassOutcome::Accepted},
  };
  const std::vector<double> start{0.3 + 1e-3, 0.4 + 1e-3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelFixture f = plane(0.3, 0.4, 10);
    ASSERT_GT(scaled_gradient(f, kX1, start[0], start[1]), 10 * kGradientTolerance);
    ASSERT_GT(scaled_gradient(f, kX2, start[0], start[1]), 10 * kGradientTolerance);
    const double threshold = kStepTolerance * (std::hypot(start[0], start[1]) + kStepTolerance);
    const double dk = c.step * threshold / std::sqrt(2.0);
    std::vector<double> trial{start[0] - c.cut * dk, start[1] - c.cut * dk};
    if (c.cut < 1) {
      // P1 meets its lower bound part of the way: the box keeps 99 % of it.
      const double lo = start[0] - c.cut / 0.99 * dk;
      f.set_bounds({lo, -1e6}, {1e6, 1e6});
    }
    const double ssr_trial = plane_ssr(f, trial[0], trial[1]);
    Pass p(f, start, ssr_trial * (1 + c.excess), fixed_step({dk, dk}));
    EXPECT_EQ(p.lm.one_step(2), c.outcome);
    EXPECT_NEAR(p.var[0], trial[0], 1e-15);
    EXPECT_NEAR(p.var[1], trial[1], 1e-15);
  }
}

// The gradient criterion: the largest of |(J^T r)_k| / sqrt((J^T J)_kk),
// with the undamped diagonal, below 3.16e-6, whatever the step. Close to
// opt = (0.003, 0.004), where the threshold of the step criterion is about
// 5e-9, the step goes to opt, a fall of the SSR of about 1e-13 of itself.
TEST(ConvergenceTest, GradientCriterion) {
  struct Case {
    const char* what;
    double d1, d2;  // distance from opt
    double lambda;
    PassOutcome outcome;
  };
  const Case cases[] = {
      // Unscaled, the gradients would be 1e-4.
      {"both scaled gradients 1e-6", 1e-8, 1e-8, 0.01, PassOutcome::Converged},
      {"P1's scaled gradient 5e-6", 5e-8, 1e-8, 0.01, PassOutcome::Accepted},
      {"P2's scaled gradient 5e-6", 1e-8, 5e-8, 0.01, PassOutcome::Accepted},
      // Scaled by the damped diagonal, the gradients would be 5e-8.
      {"large lambda: the undamped diagonal scales", 5e-8, 5e-8, 1e4, PassOutcome::Accepted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelFixture f = plane(0.003, 0.004, 1);
    const std::vector<double> start{0.003 + c.d1, 0.004 + c.d2};
    const double g = std::max(scaled_gradient(f, kX1, start[0], start[1]), scaled_gradient(f, kX2, start[0], start[1]));
    ASSERT_EQ(g < kGradientTolerance, c.outcome == PassOutcome::Converged) << g;
    ASSERT_GT(std::hypot(c.d1, c.d2), 2 * kStepTolerance * (std::hypot(0.003, 0.004) + kStepTolerance));
    const double ssr_opt = plane_ssr(f, 0.003, 0.004);
    ASSERT_LT((plane_ssr(f, start[0], start[1]) - ssr_opt) / ssr_opt, kSsrTolerance / 2);
    // The previous SSR is the present one: the pass is the one after an accepted pass.
    Pass p(f, start, plane_ssr(f, start[0], start[1]), fixed_step({c.d1, c.d2}));
    p.lm.set_lambda(c.lambda);
    EXPECT_EQ(p.lm.one_step(2), c.outcome);
  }
}

TEST(ConvergenceTest, SsrBelowTheFloorIsComparedWithTheFloor) {
  // An exact fit: with SSRs of about 1e-20 the change is measured against
  // 9.999999960041972e-13, so a change of 5e-25 passes and one of 5e-24 fails.
  struct Case {
    double change;
    PassOutcome outcome;
  };
  for (const Case& c : {Case{5e-25, PassOutcome::Converged}, Case{5e-24, PassOutcome::Accepted}}) {
    SCOPED_TRACE(c.change);
    ModelFixture f = plane(0.3, 0.4, 0);
    const double d = std::ldexp(1.0, -40);  // exact in both the point and the step
    const std::vector<double> start{0.3 + 2 * d, 0.4 + 2 * d};
    const double ssr_trial = plane_ssr(f, 0.3 + d, 0.4 + d);
    ASSERT_GT(ssr_trial, 0.0);
    ASSERT_LT(ssr_trial, 1e-18);
    Pass p(f, start, ssr_trial + c.change, fixed_step({d, d}));
    EXPECT_EQ(p.lm.one_step(2), c.outcome);
    EXPECT_EQ(p.lm.ssr(), ssr_trial);
  }
}

}  // namespace
}  // namespace orvelant::testing
