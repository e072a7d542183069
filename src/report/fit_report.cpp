/*
 * Takes a prepared record through compiling, fitting and printing. The fit path is
 * compile_record_model, then fit_record, which returns its results as a value and also updates the
 * record; print_report then needs that same record and result together. The block printers are
 * separate, so a caller can show the model before the fit starts.
 */
#include "report/fit_report.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "io/text_helpers.hpp"
#include "report/plot2scrn.hpp"

namespace orvelant {

// This is a view, so the record and the model must outlive it. The square-root weights and the
// layout that a joint fit passes are left at their defaults here.
FitData fit_data(const RunRecord& rec, const CompiledModel& model, ModelWarnings& warnings) {
  return FitData{rec.x1, rec.x2, rec.x3, rec.y1, model, warnings};
}

std::variant<CompiledModel, EquationError> compile_record_model(const RunRecord& rec, ModelWarnings& warnings) {
  // rec.var holds the parameters, then a slot for each X, then the constants. With nparam 3, nxvar
  // 2 and nconst 1, c is 5 and the constant is var[5]. An array that is too short gives fewer
  // constants or none, never a span past its end.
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
  // One zero serves as a one-row column for each X, which is why row 0 is asked for. The count is
  // clamped to 3 because there are only three columns.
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

namespace {

// "A, B, C", or with "and" before the last: "A, B and C".
std::string listed(const std::vector<std::string>& items, bool with_and = true) {
  std::string s;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k > 0) s += with_and && k + 1 == items.size() ? " and " : ", ";
    s += items[k];
  }
  return s;
}

std::string shortest(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

void print_definition_block(LineWriter& out, std::string_view modelname, const ModelDefinition& law) {
  std::vector<std::string> ps;
  std::vector<std::string> named;
  for (int k = 0; k < law.nparam; ++k) {
    ps.push_back("P" + std::to_string(k + 1));
    const auto i = static_cast<std::size_t>(k);
    // A missing or empty name falls back to the label: names Km and an empty one, with three
    // parameters, give Km, P2, P3.
    const std::string name = i < law.names.size() && !law.names[i].empty() ? law.names[i] : ps.back();
    named.push_back(name);
  }
  std::string params = "Parameters: " + listed(ps, false);
  // With no names of its own the law would only repeat the labels in brackets, so the brackets are
  // dropped.
  if (named != ps) params += " (" + listed(named, false) + ")";
  std::vector<std::string> xs;
  for (int k = 0; k < law.nxvar; ++k) xs.push_back("X" + std::to_string(k + 1));
  std::vector<std::string> cs;
  for (std::size_t k = 0; k < law.constants.size(); ++k) {
    cs.push_back("C" + std::to_string(k + 1) + " = " + shortest(law.constants[k]));
  }
  out.free();
  out.free({trim_right(modelname)});
  out.free({params});
  out.free({"Independent X variables: " + (xs.empty() ? std::string("none") : listed(xs))});
  out.free({"Constants: " + (cs.empty() ? std::string("none") : listed(cs))});
}

// Names play no part in the match: a law differing from a catalogue model only in its parameter
// names still counts as one. Constants are compared exactly.
bool is_catalogue_model(const ModelDefinition& law) {
  for (int m = 1; m <= kModelCount; ++m) {
    const ModelDefinition six = model_definition(m);
    if (six.equation == law.equation && six.constants == law.constants && six.nparam == law.nparam &&
        six.nxvar == law.nxvar) {
      return true;
    }
  }
  return false;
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
  // The fit moves rec.var from the estimates to the fitted parameters. The error analysis and the
  // statistics below read rec.var, so they must come after it.
  r.fit = fit_model(data, rec.var, rec.pinit, mb, state, observer, options);
  r.errors = stderrpar(data, rec.var, mb);
  r.stats = compute_statistics(data, rec.var);
  // state ends with this function, so the residuals are copied out for the comparison table.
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
