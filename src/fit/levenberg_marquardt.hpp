#pragma once
// The bounded Levenberg-Marquardt stage: its work arrays, its constants and
// one pass as a function of its own, so each of its outcomes can be forced
// and tested. The fit around it is fit_model.

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "fit/bounds.hpp"
#include "fit/fit_observer.hpp"
#include "fit/matrix.hpp"
#include "fit/residuals_jacobian.hpp"
#include "fit/scaled_solve.hpp"

namespace orvelant {

// The solver's work arrays, owned by the caller for one fit.
struct FitState {
  Matrix jac;
  Matrix jtj;
  std::vector<double> jtr, jtjdiag, dp, gscale, sens;
  std::vector<int> sensflag;
  std::vector<double> resid, resid_trial;

  FitState(int ndata, int nparam);
};

// The fit's constants; single-precision literals as the doubles they widen to.
namespace fit_constants {
inline constexpr double kInitialLambda = 0.01;
inline constexpr double kLambdaLimit = 4.5e15;
inline constexpr double kLambdaFloorAccepted = 2.22e-16;
inline constexpr double kLambdaFloorFailed = 1.000000013351432e-10;  // 1e-10 single
inline constexpr double kDiagonalFloor = 1.000000013351432e-10;      // 1e-10 single
inline constexpr double kSensitivity = 1e-12;
inline constexpr double kSsrTolerance = 9.999999960041972e-13;        // 1e-12 single
inline constexpr double kGradientTolerance = 3.1622776538504604e-06;  // sqrt of 1e-11 single
inline constexpr double kStepTolerance = 9.999999980020987e-07;       // sqrt of 1e-12 single
inline constexpr int kLastPass = 1000;
inline constexpr double kSimplexStep = 0.1;
inline constexpr double kSimplexTolerance = 1e-8;
inline constexpr int kSimplexIterations = 100;
}  // namespace fit_constants

// The damped system's solver, as solve_scaled: false when it cannot solve.
using ScaledSolve = std::function<bool(const Matrix& a, std::span<const double> g, std::span<double> x, int n)>;

// What one pass did. The last five end the fit (see ending_of).
enum class PassOutcome {
  Accepted,
  Rejected,
  SolveFailed,
  Converged,
  NoSensitiveParameters,
  NaNSensitivity,
  SingularAtLambdaLimit,
  LambdaTooLarge,
};

// The fit's ending after a pass with that outcome; none when the fit goes on.
std::optional<FitEnding> ending_of(PassOutcome outcome);

// The Levenberg-Marquardt stage over one parameter vector. var is the
// evaluation vector whose P part is the current point.
class LevenbergMarquardt {
 public:
  LevenbergMarquardt(const FitData& data, std::span<double> var, const MaskBounds& mb, FitState& state,
                     FitObserver& observer, ScaledSolve solve, std::vector<int> held = {});

  // Residuals and SSR at the current point; the first pass compares with ssr_before.
  void init(double ssr_before);

  // Pass number iter: Jacobian, sensitivities, damped solve, bounded trial
  // step, accept or reject, and the convergence test after an acceptance.
  PassOutcome one_step(int iter);

  double lambda() const { return lambda_; }
  void set_lambda(double lambda) { lambda_ = lambda; }
  double ssr() const { return ssr_now_; }
  double ssr_previous() const { return ssr_prev_; }

 private:
  // The steps of a pass, in their order.
  void sensitivities();
  bool none_sensitive() const;
  bool sensitivity_nan() const;
  void damped_system();
  bool solve_damped();
  double trial_point();
  void accept(double ssr_trial);
  bool converged() const;

  const FitData& data_;
  std::span<double> var_;
  std::span<double> params_;
  const MaskBounds& mb_;
  FitState& state_;
  FitObserver& observer_;
  ScaledSolve solve_;  // empty: solve_scaled in work_
  SolveWork work_;
  JacobianWork jacobian_work_;
  double lambda_ = fit_constants::kInitialLambda;
  double ssr_now_ = 0.0;
  double ssr_prev_ = 0.0;
  std::vector<double> pwork_, ptrial_;
  double smax_ = 0.0;  // the largest sensitivity of this pass
  std::vector<int> held_;
};

}  // namespace orvelant
