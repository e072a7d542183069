#include "report/fit_report.hpp"

#include <algorithm>

#include "io/text_helpers.hpp"
#include "report/plot2scrn.hpp"

namespace orvelant {

FitData fit_data(const RunRecord& rec, const CompiledModel& model, ModelWarnings& warnings) {
  return FitData{rec.x1, rec.x2, rec.x3, rec.y1, model, warnings};
}

std::variant<CompiledModel, EquationError> compile_record_model(const RunRecord& rec, ModelWarnings& warnings) {
  const auto c = static_cast<std::size_t>(std::max(rec.nparam + rec.nxvar, 0));
  const std::span<const double> constants =
      c <= rec.var.size() ? std::span<const double>(rec.var).subspan(c, std::min<std::size_t>(
                                                                            static_cast<std::size_t>(std::max(rec.nconst, 0)),
                                                                            rec.var.size() - c))
                          : std::span<const double>();
  return CompiledModel::compile(rec.eqntext, rec.nparam, rec.nxvar, constants, warnings);
}

double first_model_value(const RunRecord& rec, const CompiledModel& model, ModelWarnings& warnings) {
  const double zero = 0.0;
  const std::span<const double> zeros[3] = {{&zero, 1}, {&zero, 1}, {&zero, 1}};
  return model.value(rec.var, std::span(zeros, static_cast<std::size_t>(std::clamp(rec.nxvar, 0, 3))), 0, warnings);
}

void print_model_block(LineWriter& out, std::string_view modelname) {
  out.free();
  out.free({trim_right(modelname)});
  out.free({"Parameters: P1, P2, P3, P4 (e.g., Km, Vmax, Ki)"});
  out.free({"Independent X variables: X1 and X2 (e.g., [S] and [I])"});
  out.free({"Constants: C1, C2 and C3 (e.g., 1.0, 2.0 and 3.0)"});
}

void print_model_equation(LineWriter& out, const std::variant<PreparedEquation, ParenthesesError>& prepared) {
  if (const auto* error = std::get_if<ParenthesesError>(&prepared)) {
    out.write("(/1X,A)",
              {"Error: Mismatched parentheses in character function. Correct function syntax and try again."});
    out.write("(1X,A)", {parentheses_message(error->kind)});
    out.write("(1X,A)", {trim_right(error->equation)});
    return;
  }
  out.free({"Model equation: ", trim_right(std::get<PreparedEquation>(prepared).shown)});
}

FileFit fit_record(RunRecord& rec, const CompiledModel& model, const MaskBounds& mb, FitObserver& observer,
                   const FitOptions& options) {
  const FitData data = fit_data(rec, model, observer);
  FitState state(rec.ndata, rec.nparam);
  FileFit r;
  r.fit = fit_model(data, rec.var, rec.pinit, mb, state, observer, options);
  r.errors = stderrpar(data, rec.var, mb);
  r.stats = compute_statistics(data, rec.var);
  r.resid = state.resid;
  rec.ycalc = r.stats.ycalc;
  return r;
}

void print_report(LineWriter& out, const RunRecord& rec, const FileFit& result) {
  print_error_analysis(out, result.errors, rec.eqntext);
  print_final_parameters(out, result.fit.params, result.errors);
  print_statistics(out, rec.x1, rec.y1, result.stats, result.resid);
  plot2scrn(out, rec.modelname, rec.x1, rec.y1, result.stats.ycalc);
}

}  // namespace orvelant
