#pragma once
// The fit: start lines, the simplex start, then bounded Levenberg-Marquardt
// passes until the convergence test or a stop. One pass is a function of its
// own, so each of its outcomes can be forced and tested.

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "fit/bounds.hpp"
#include "fit/fit_observer.hpp"
#include "fit/matrix.hpp"
#include "fit/residuals_jacobian.hpp"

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

// The damped system's solver, as solve_scaled: ok = 0 when it cannot solve.
using ScaledSolve =
    std::function<void(const Matrix& a, std::span<const double> g, std::span<double> x, int n, int& ok)>;

// One reported pass: the "Iter" line's values.
struct FitPass {
  int number = 0;
  double ssr = 0.0;
  std::optional<double> lambda;  // none for passes 0 and 1
};

// What a fit did, as a value.
struct FitResult {
  FitEnding ending = FitEnding::PassLimit;
  std::vector<FitPass> passes;  // the reported passes, in order
  int last_pass = 1;            // number of the last pass begun
  std::vector<double> simplex;  // parameters after the simplex stage
  std::vector<double> params;   // fitted parameters
  std::vector<int> pmask;       // 1 free, 0 held out of the fit
  std::vector<int> frozen;      // 1 where the last pass froze the parameter as insensitive
  double ssr = 0.0;             // sum of squares at the fitted parameters
};

enum class PassOutcome { Accepted, Rejected, SolveFailed, Converged, Stopped };

struct PassResult {
  PassOutcome outcome;
  std::optional<FitEnding> ending;  // for Converged and Stopped
};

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
  PassResult one_step(int iter);

  double lambda() const { return lambda_; }
  void set_lambda(double lambda) { lambda_ = lambda; }
  double ssr() const { return ssr_now_; }
  double ssr_previous() const { return ssr_prev_; }

 private:
  const FitData& data_;
  std::span<double> var_;
  std::span<double> params_;
  const MaskBounds& mb_;
  FitState& state_;
  FitObserver& observer_;
  ScaledSolve solve_;
  double lambda_ = fit_constants::kInitialLambda;
  double ssr_now_ = 0.0;
  double ssr_prev_ = 0.0;
  std::vector<double> pwork_, ptrial_;
  std::vector<int> held_;
};

struct FitOptions {
  ScaledSolve solve;      // empty: solve_scaled
  std::vector<int> held;  // 1: the parameter stays at its initial estimate (a profile's refits)
};

// Fits from the initial estimates pinit, inside mb's box; leaves the fitted
// parameters in the P part of var and the residuals in state.resid.
FitResult fit_model(const FitData& data, std::span<double> var, std::span<const double> pinit, const MaskBounds& mb,
                    FitState& state, FitObserver& observer, const FitOptions& options = {});

}  // namespace orvelant
