#pragma once
// The fit: start lines, the simplex start, then bounded Levenberg-Marquardt
// passes until the convergence test or a stop.

#include <vector>

#include "fit/bounds.hpp"
#include "fit/matrix.hpp"
#include "fit/residuals_jacobian.hpp"
#include "io/screen.hpp"
#include "record/run_record.hpp"

namespace orvelant {

struct FitState {
  Matrix jac;
  Matrix jtj;
  std::vector<double> jtr, jtjdiag, dp, gscale, sens;
  std::vector<int> sensflag;
  std::vector<double> resid, resid_trial;
  std::vector<double> separ, clpar;
  Matrix corrmat;

  FitState(int ndata, int nparam);
};

enum class FitEnding {
  Converged,
  PassLimit,
  NoSensitiveParameters,
  NaNSensitivity,
  SingularAtLambdaLimit,
  LambdaTooLarge,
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

// Fits the record's model; leaves the fitted parameters in the P part of
// rec.var (and in rec.pinit the simplex result) and the residuals in state.resid.
FitEnding fit_model(Screen& out, const FitData& data, RunRecord& rec, const MaskBounds& mb, FitState& state);

}  // namespace orvelant
