#pragma once
// The fit: the start lines, the simplex start, then bounded
// Levenberg-Marquardt passes until the convergence test or a stop.

#include <optional>
#include <span>
#include <vector>

#include "fit/bounds.hpp"
#include "fit/fit_observer.hpp"
#include "fit/levenberg_marquardt.hpp"
#include "fit/residuals_jacobian.hpp"

namespace orvelant {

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

struct FitOptions {
  ScaledSolve solve;      // empty: solve_scaled
  std::vector<int> held;  // 1: the parameter stays at its initial estimate (a profile's refits)
};

// Fits from the initial estimates pinit, inside mb's box; leaves the fitted
// parameters in the P part of var and the residuals in state.resid.
FitResult fit_model(const FitData& data, std::span<double> var, std::span<const double> pinit, const MaskBounds& mb,
                    FitState& state, FitObserver& observer, const FitOptions& options = {});

}  // namespace orvelant
