#pragma once
// Stand-ins for the scaled solve, to force the outcomes of a pass.

#include <algorithm>
#include <span>
#include <vector>

#include "fit/levenberg_marquardt.hpp"
#include "fit/scaled_solve.hpp"

namespace orvelant::testing {

// As solve_scaled on a system it cannot solve.
inline bool failing_solve(const Matrix&, std::span<const double>, std::span<double> x, int) {
  std::fill(x.begin(), x.end(), 0.0);
  return false;
}

// Solves nothing and returns the given step.
inline ScaledSolve fixed_step(std::vector<double> dp) {
  return [dp](const Matrix&, std::span<const double>, std::span<double> x, int) {
    std::copy(dp.begin(), dp.end(), x.begin());
    return true;
  };
}

// The solved step, shortened to a fraction of itself.
inline ScaledSolve shortened_solve(double fraction) {
  return [fraction](const Matrix& a, std::span<const double> g, std::span<double> x, int n) {
    const bool ok = solve_scaled(a, g, x, n);
    for (double& v : x) v *= fraction;
    return ok;
  };
}

}  // namespace orvelant::testing
