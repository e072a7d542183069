#pragma once
// A model evaluated away from the data rows, for the figures' curves: the
// catalogue's equation prepared as the fit prepares it and evaluated by the
// same engine, one X2 level at a time.

#include <optional>
#include <span>
#include <vector>

#include "expr/compiled_model.hpp"
#include "record/model_catalogue.hpp"
#include "record/run_record.hpp"

namespace orvelant::batch {

class ModelCurve {
 public:
  // Any model of the catalogue with the given parameters (missing ones read as NaN).
  ModelCurve(int modelno, std::span<const double> params);
  // A model given by its definition: a law beyond the six, a user's equation.
  ModelCurve(const ModelDefinition& model, std::span<const double> params);
  ModelCurve(const ModelCurve&) = delete;
  ModelCurve& operator=(const ModelCurve&) = delete;

  // The model's values at each x1 with X2 (when the model has it) at x2.
  std::vector<double> values(std::span<const double> x1, double x2) const;

  int nxvar() const { return rec_.nxvar; }

 private:
  void take_parameters(std::span<const double> params);
  void compile();

  RunRecord rec_;
  std::optional<CompiledModel> model_;  // none: every value is NaN
};

// n evenly spaced values from lo to hi, both ends exact.
std::vector<double> even_grid(double lo, double hi, int n);

// n values from positive lo to hi evenly spaced in their logarithm, both
// ends exact: the curve of a logarithmic axis.
std::vector<double> log_grid(double lo, double hi, int n);

}  // namespace orvelant::batch
