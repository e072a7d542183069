#pragma once
// Finishing a fit whose minimum lies on a bound. The fit's bound rule shortens
// the whole step as one parameter nears its bound, so such a fit stalls short
// of the minimum with the other parameters unrefined. The polish holds the
// parameters that are at a bound there, refits the others with the same
// engine, releases a held one whose gradient points into the box, and
// repeats; then, if the last refit did not converge, it restarts once.

#include <span>
#include <vector>

#include "fit/bounds.hpp"
#include "fit/fit_model.hpp"
#include "fit/residuals_jacobian.hpp"

namespace orvelant {

// A value this close to a bound, relative to the bound's own size, is at it.
inline constexpr double kAtBoundTolerance = 1e-6;

// |p - b| <= 1e-6 max(1, |b|), for a finite bound.
bool at_bound(double p, double bound);

struct BoundPolish {
  bool ran = false;        // the fit ended at a bound or without converging
  bool restarted = false;  // the last refit did not converge: one more from its end
  int refits = 0;
  std::vector<int> held;  // 1: held at a bound in the polished fit
  FitResult fit;          // the polished fit (the given one when nothing was better)
};

// Whether a fit needs the polish: a free parameter at a bound, or an ending
// other than convergence.
bool needs_polish(const FitResult& fit, const MaskBounds& mb);

// Polishes fit (made on data inside mb). fixed marks parameters that stay
// where the fit has them and are never released (a profile's held one).
// Leaves the polished parameters in the P part of var.
BoundPolish polish_fit(const FitData& data, std::span<double> var, const MaskBounds& mb, const FitResult& fit,
                       std::span<const int> fixed = {});

}  // namespace orvelant
