#pragma once
// The reasons not to trust a fitted file's errors and limits, as lines a
// reader can act on.

#include <string>
#include <vector>

#include "batch/batch_fit.hpp"

namespace orvelant::batch {

// A parameter this close to a bound, as a share of the bound's span, is at it.
inline constexpr double kAtBoundShare = 1e-3;
// Correlations beyond this, in size, make two parameters inseparable.
inline constexpr double kCorrelationLimit = 0.99;

// In a fixed order: parameters at a bound, parameters masked as insensitive,
// correlated pairs, standard errors larger than their values, an abandoned
// error analysis, a fit that stopped without converging, and profile sides
// that could not be followed. Empty for a refused file.
std::vector<std::string> fit_warnings(const FileOutcome& o);

}  // namespace orvelant::batch
