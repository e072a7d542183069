#pragma once
// What the fit tells whoever watches it: one call per event, in the order
// they happen. The interactive run prints them; a batch run may stay silent.

#include <optional>
#include <span>

#include "expr/model_warnings.hpp"

namespace orvelant {

enum class FitEnding {
  Converged,
  PassLimit,
  NoSensitiveParameters,
  NaNSensitivity,
  SingularAtLambdaLimit,
  LambdaTooLarge,
};

// The engine's warnings, heard through ModelWarnings, come in among the
// fit's events in the order they happen.
class FitObserver : public ModelWarnings {
 public:
  // The box the fit stays in.
  virtual void bounds(std::span<const double> /*lo*/, std::span<const double> /*hi*/) {}
  virtual void start(int /*ndata*/, int /*nparam*/) {}
  // Pass 0 is the initial estimates, pass 1 the simplex result; later passes
  // are accepted Levenberg-Marquardt steps and carry their lambda.
  virtual void pass(int /*number*/, double /*ssr*/, std::optional<double> /*lambda*/) {}
  // An ending other than convergence or the pass limit, when it happens.
  virtual void stop(FitEnding /*ending*/) {}
  virtual void closing(FitEnding /*ending*/) {}
};

// The base class itself watches nothing: a plain FitObserver is the silent one.

}  // namespace orvelant
