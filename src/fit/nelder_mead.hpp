#pragma once
// Derivative-free start: a Nelder-Mead simplex search on the sum of squares,
// every point clamped into the parameter box before it is evaluated.

#include <span>

#include "fit/bounds.hpp"
#include "fit/residuals_jacobian.hpp"

namespace orvelant {

// Sum of squares at x after clamping x in place; var gives the X and C parts.
double ssr(std::span<double> x, const FitData& d, std::span<const double> var, const MaskBounds& mb);

// The best vertex after at most maxit iterations into xbest; x and xbest
// may be one vector.
void nelder_mead(std::span<const double> x, const FitData& d, std::span<const double> var, const MaskBounds& mb,
                 std::span<const double> nmstep, double tol, int maxit, std::span<double> xbest);

}  // namespace orvelant
