#pragma once
// The reasons not to trust a fitted file's errors and limits, as lines a
// reader can act on.

#include <span>
#include <string>
#include <vector>

#include "batch/batch_fit.hpp"

namespace orvelant::batch {

// Correlations beyond this, in size, make two parameters inseparable.
inline constexpr double kCorrelationLimit = 0.99;

enum class BoundSide { None, Lower, Upper };

// A parameter at or beyond a finite bound, or within
// |p - b| <= kAtBoundTolerance max(1, |b|) of it: the warnings' rule and the
// figure's mark.
BoundSide bound_side(double p, double lo, double hi);

// In a fixed order: parameters at a bound (|p - b| <= 1e-6 max(1, |b|)),
// asymptotic intervals that cross a bound, parameters masked as insensitive,
// correlated pairs, standard errors larger than their values, an abandoned
// error analysis, no residual degrees of freedom or an exact fit, a fit that
// stopped without converging, a fit restarted by its profile, profile sides
// open at a bound and profile sides that could not be followed. Empty for a
// refused file.
std::vector<std::string> fit_warnings(const FileOutcome& o);

// The same for any fit of the given rates (a comparison candidate's), with
// its profile when it has one.
std::vector<std::string> fit_warnings(const MaskBounds& mb, const FileFit& fit, std::span<const double> rates,
                                      const ProfileLimits* profile);

}  // namespace orvelant::batch
