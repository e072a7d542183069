/*
 * Evaluates a model at x values of the caller's choosing and makes the grids of such values. Both
 * constructors fill rec_ in a fixed order, counts first, then the value array, then the prepared
 * equation, and compile last. A step that fails leaves model_ empty, and values() then answers
 * with NaN instead of an error.
 */
#include "batch/model_curve.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/data_arrays.hpp"
#include "fit/residuals_jacobian.hpp"
#include "io/text_helpers.hpp"
#include "report/fit_report.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant::batch {

ModelCurve::ModelCurve(int modelno, std::span<const double> params) {
  if (modelno < 1 || modelno > kModelCount) return;
  set_model(rec_, modelno);
  // Sized before the parameters and constants are written into it.
  rec_.var.assign(static_cast<std::size_t>(rec_.nparam + rec_.nxvar + rec_.nconst), 0.0);
  take_parameters(params);
  put_constants(rec_);
  const auto prepared = prepare_equation(funchar(modelno));
  if (!std::holds_alternative<PreparedEquation>(prepared)) return;
  rec_.eqntext = std::get<PreparedEquation>(prepared).letters;
  compile();
}

ModelCurve::ModelCurve(const ModelDefinition& model, std::span<const double> params) {
  rec_.nparam = model.nparam;
  rec_.nxvar = model.nxvar;
  rec_.nconst = static_cast<int>(model.constants.size());
  rec_.var.assign(static_cast<std::size_t>(rec_.nparam + rec_.nxvar + rec_.nconst), 0.0);
  take_parameters(params);
  // The array holds parameters, then X columns, then constants: with 3 parameters and 1 column the
  // constants start at index 4.
  std::copy(model.constants.begin(), model.constants.end(), rec_.var.begin() + (rec_.nparam + rec_.nxvar));
  // Padded just as user_definition pads it, so an equation accepted there is prepared from the
  // same text here.
  const auto prepared = prepare_equation(pad_to(model.equation, std::max<std::size_t>(512, model.equation.size())));
  if (!std::holds_alternative<PreparedEquation>(prepared)) return;
  rec_.eqntext = std::get<PreparedEquation>(prepared).letters;
  compile();
}

void ModelCurve::compile() {
  auto compiled = compile_record_model(rec_);
  if (auto* m = std::get_if<CompiledModel>(&compiled)) model_ = std::move(*m);
}

void ModelCurve::take_parameters(std::span<const double> params) {
  const auto np = static_cast<std::size_t>(rec_.nparam);
  if (rec_.var.size() < np) rec_.var.resize(np, 0.0);
  for (std::size_t k = 0; k < np; ++k) {
    // Missing parameters become NaN and surplus ones are ignored.
    rec_.var[k] = k < params.size() ? params[k] : std::numeric_limits<double>::quiet_NaN();
  }
}

std::vector<double> ModelCurve::values(std::span<const double> x1, double x2) const {
  std::vector<double> y(x1.size(), std::numeric_limits<double>::quiet_NaN());
  if (!model_ || x1.empty()) return y;
  const std::vector<double> x2s(x1.size(), x2);
  const std::vector<double> x3s(x1.size(), 0.0);
  // FitData is built over x2s and x3s, so both stay alive through the call. X3 is 0 at every
  // point.
  const FitData d{x1, x2s, x3s, {}, *model_};
  calculate_model_values(d, rec_.var, y);
  return y;
}

std::vector<double> even_grid(double lo, double hi, int n) {
  std::vector<double> x;
  if (n <= 0) return x;
  // A single point would divide by n - 1 = 0 below.
  if (n == 1) return {lo};
  for (int k = 0; k < n; ++k) x.push_back(lo + (hi - lo) * k / (n - 1));
  // Rounding could leave the last sum beside hi. From 0 to 10 with n = 5 the values are 0, 2.5, 5,
  // 7.5 and 10.
  x.back() = hi;
  return x;
}

std::vector<double> log_grid(double lo, double hi, int n) {
  std::vector<double> x;
  // The negated tests also turn away NaN, giving an empty grid.
  if (n <= 0 || !(lo > 0) || !(hi > 0)) return x;
  if (n == 1) return {lo};
  const double a = std::log(lo), b = std::log(hi);
  for (int k = 0; k < n; ++k) x.push_back(std::exp(a + (b - a) * k / (n - 1)));
  // exp(log(x)) need not return x exactly, so both ends are put back. From 1 to 100 with n = 3 the
  // middle value is about 10.
  x.front() = lo;
  x.back() = hi;
  return x;
}

}  // namespace orvelant::batch
