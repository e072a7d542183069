/*
 * Takes a data source through reading, checking, fitting and reporting, and turns what goes wrong
 * on the way into a refusal. analyse reads the source and has the record checked before anything
 * is computed; analyse_record then picks a ready model or builds a definition, and
 * analyse_definition fills the record, compiles where needed and fits. The record is shared and
 * changed along the way, so the order of these steps matters. ReadyModels holds the numbered
 * models already compiled, to be used for many files.
 */
#include "report/analyse.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "data/data_arrays.hpp"
#include "io/run_stop.hpp"
#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant {
namespace {

// Looks at no more than the first n values; a vector shorter than n is judged on what it has.
bool finite_all(const std::vector<double>& v, std::size_t n) {
  for (std::size_t i = 0; i < n && i < v.size(); ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

// Hands every event on and keeps the engine's warnings.
class KeepingWarnings : public AnalysisObserver {
 public:
  // Both references are kept, so the next observer and the warnings list must outlive this object.
  KeepingWarnings(AnalysisObserver& next, std::vector<std::string>& warnings) : next_(next), warnings_(warnings) {}
  void bounds(std::span<const double> lo, std::span<const double> hi) override { next_.bounds(lo, hi); }
  void start(int ndata, int nparam) override { next_.start(ndata, nparam); }
  void pass(int number, double ssr, std::optional<double> lambda) override { next_.pass(number, ssr, lambda); }
  void stop(FitEnding ending) override { next_.stop(ending); }
  void closing(FitEnding ending) override { next_.closing(ending); }
  void model(std::string_view name, const PreparedEquation& e) override { next_.model(name, e); }
  void warning(std::string_view text) override {
    warnings_.emplace_back(text);
    next_.warning(text);
  }

 private:
  AnalysisObserver& next_;
  std::vector<std::string>& warnings_;
};

}  // namespace

// The first problem found is the one returned, and later tests lean on earlier ones: the counts
// mean something only once the model number is known to be good, and the buffers are indexed only
// after the counts have passed.
std::optional<Refusal> refusal_after_reading(const SourceRead& read) {
  const RunRecord& rec = read.rec;
  for (const ReadDiagnostic& d : read.report.diagnostics) {
    if (d.problem != ReadProblem::NotANumber) continue;
    return Refusal{RefusalKind::NotANumber, d.line, 0, read.quoted_line, d.message};
  }
  if (rec.modelno < 1 || rec.modelno > kMaxModelNumber) {
    if (read.blank) return Refusal{RefusalKind::BlankLines};
    return Refusal{RefusalKind::ModelNumber, rec.modelno};
  }
  if (!rec.readok) return Refusal{RefusalKind::EstimateCount, rec.nparam, std::max(read.report.columns, 0)};
  const auto np = static_cast<std::size_t>(rec.nparam);
  // Finiteness comes before the crossed-bounds test, because a comparison with NaN is false and
  // would let such a bound through.
  if (!finite_all(rec.pinit, np)) return Refusal{RefusalKind::EstimateNotFinite};
  if (!finite_all(rec.pboundlo_in, np)) return Refusal{RefusalKind::LowerNotFinite};
  if (!finite_all(rec.pboundhi_in, np)) return Refusal{RefusalKind::UpperNotFinite};
  for (int k = 0; k < rec.nparam; ++k) {
    const auto i = static_cast<std::size_t>(k);
    // A box with no inside: the fit would stop at some point of it and call that converged.
    if (rec.pboundlo_in[i] > rec.pboundhi_in[i]) return Refusal{RefusalKind::CrossedBounds, k + 1};
  }
  if (rec.ndata <= 0) return Refusal{RefusalKind::NoRows};
  if (rec.ndata > kMaxRows) return Refusal{RefusalKind::TooManyRows, 0, rec.ndata};
  if (rec.incomplete_row > 0) return Refusal{RefusalKind::IncompleteRow, rec.incomplete_row};
  // As many rows as parameters is accepted: three rows will do for model 3, two will not.
  if (rec.ndata < rec.nparam) return Refusal{RefusalKind::TooFewRows, rec.nparam, rec.ndata};
  for (std::size_t i = 0; i < static_cast<std::size_t>(rec.ndata); ++i) {
    bool ok = std::isfinite(rec.x1buf[i]) && std::isfinite(rec.ybuf[i]);
    // A column the model does not use is not looked at, so bad values there do not refuse the
    // file.
    if (rec.nxvar >= 2) ok = ok && std::isfinite(rec.x2buf[i]);
    if (rec.nxvar >= 3) ok = ok && std::isfinite(rec.x3buf[i]);
    if (!ok) return Refusal{RefusalKind::RowNotFinite, static_cast<int>(i) + 1};
  }
  return std::nullopt;
}

namespace {

// Whether building an equation said anything.
class HeardWarnings final : public ModelWarnings {
 public:
  void warning(std::string_view) override { heard = true; }
  bool heard = false;
};

// Padded as the interactive program has always handed the engine its text.
std::variant<PreparedEquation, ParenthesesError> prepared_definition(const ModelDefinition& model) {
  // Blanks fill the text up to 512 characters; a longer equation keeps its own length and is not
  // cut.
  return prepare_equation(pad_to(model.equation, std::max<std::size_t>(512, model.equation.size())));
}

}  // namespace

ReadyModels::ReadyModels() {
  for (int m = 1; m <= kMaxModelNumber; ++m) {
    ModelDefinition model = model_definition(m);
    auto prepared = prepared_definition(model);
    auto* equation = std::get_if<PreparedEquation>(&prepared);
    HeardWarnings heard;
    auto compiled = equation ? CompiledModel::compile(equation->letters, model.nparam, model.nxvar, model.constants, heard)
                             : std::variant<CompiledModel, EquationError>(EquationError{});
    auto* built = std::get_if<CompiledModel>(&compiled);
    // A model that fails or draws a warning is not kept ready. It then takes the ordinary path for
    // each file, where the observer hears the warning.
    if (built == nullptr || heard.heard) {
      // An empty place still has to be added, so that model m stays at index m - 1.
      models_.emplace_back();
    } else {
      models_.emplace_back(ReadyModel{std::move(model), std::move(*equation), std::move(*built)});
    }
  }
}

const ReadyModel* ReadyModels::find(int modelno) const {
  if (modelno < 1 || static_cast<std::size_t>(modelno) > models_.size()) return nullptr;
  const auto& m = models_[static_cast<std::size_t>(modelno - 1)];
  return m ? &*m : nullptr;
}

std::optional<Refusal> analyse_record(RunRecord& rec, const MaskBounds& mb, AnalysisObserver& observer,
                                      FileFit& result, const ReadyModels* ready) {
  // A ready model's definition is made once with it, not again per file.
  if (const ReadyModel* r = ready ? ready->find(rec.modelno) : nullptr) {
    return analyse_definition(rec, r->definition, mb, observer, result, r);
  }
  return analyse_definition(rec, model_definition(rec.modelno), mb, observer, result, nullptr);
}

// The record must hold its estimates and bounds, and its rows in the read buffers. The counts are
// set from the model before the arrays are built, and the constants are copied in after that.
std::optional<Refusal> analyse_definition(RunRecord& rec, const ModelDefinition& model, const MaskBounds& mb,
                                          AnalysisObserver& observer, FileFit& result, const ReadyModel* ready) {
  try {
    rec.nparam = model.nparam;
    rec.nxvar = model.nxvar;
    rec.nconst = static_cast<int>(model.constants.size());
    build_data_arrays(rec);
    // Constants follow the parameters and variables in var: with 3 parameters and 2 variables, C1
    // goes to index 5.
    std::copy(model.constants.begin(), model.constants.end(), rec.var.begin() + (rec.nparam + rec.nxvar));
    std::optional<std::variant<CompiledModel, EquationError>> compiled;
    if (ready) {
      observer.model(rec.modelname, ready->prepared);
      rec.eqntext = ready->prepared.letters;
    } else {
      const auto prepared = prepared_definition(model);
      if (const auto* error = std::get_if<ParenthesesError>(&prepared)) {
        return Refusal{RefusalKind::Equation, 0, 0, error->equation, std::string(parentheses_message(error->kind))};
      }
      observer.model(rec.modelname, std::get<PreparedEquation>(prepared));
      rec.eqntext = std::get<PreparedEquation>(prepared).letters;
      compiled = compile_record_model(rec, observer);
      if (const auto* error = std::get_if<EquationError>(&*compiled)) {
        return Refusal{RefusalKind::Equation, 0, 0, {}, error->message};
      }
    }
    // compiled is declared outside the branch above so that this reference stays valid through the
    // fit.
    const CompiledModel& compiled_model = ready ? ready->compiled : std::get<CompiledModel>(*compiled);
    // Equal bounds hold a parameter at their value: the fit leaves it there.
    FitOptions options;
    options.held.assign(static_cast<std::size_t>(rec.nparam), 0);
    for (std::size_t k = 0; k < options.held.size(); ++k) {
      // The test is exact equality. With both bounds at 2 and an estimate of 5, the parameter is
      // held and its estimate becomes 2.
      if (rec.pboundlo_in[k] != rec.pboundhi_in[k]) continue;
      options.held[k] = 1;
      rec.pinit[k] = rec.pboundlo_in[k];
    }
    rec.ycalc[0] = first_model_value(rec, compiled_model, observer);
    result = fit_record(rec, compiled_model, mb, observer, options);
    // A parameter that was not fitted has no standard error and no limits.
    for (std::size_t k = 0; k < options.held.size(); ++k) {
      if (!options.held[k]) continue;
      // NaN marks the error as absent, where 0 would read as a perfectly known value. The size
      // tests allow for error vectors shorter than the parameter list.
      if (k < result.errors.separ.size()) result.errors.separ[k] = std::nan("");
      if (k < result.errors.clpar.size()) result.errors.clpar[k] = std::nan("");
    }
  } catch (const RunStop& stop) {
    // A stop raised during the work becomes a refusal here; an exception of another type passes on
    // to the caller.
    if (stop.out_of_memory) return Refusal{RefusalKind::OutOfMemory};
    return Refusal{RefusalKind::Stopped, 0, 0, {}, stop.message};
  }
  return std::nullopt;
}

FileReport analyse(const DataSource& source, AnalysisObserver& observer, const ReadyModels* ready) {
  FileReport report;
  report.name = source.name();
  SourceRead read = source.read();
  if (auto refusal = refusal_after_reading(read)) {
    report.refusal = std::move(refusal);
    return report;
  }
  // A reference into the report, so what the fit changes in the record is what the caller gets
  // back.
  RunRecord& rec = report.rec;
  rec = std::move(read.rec);
  report.mb.reset(rec.nparam, rec.pboundlo_in, rec.pboundhi_in);
  // Warnings go straight into the report as they are heard, so those given before a refusal are
  // kept with it.
  KeepingWarnings heard(observer, report.warnings);
  if (auto refusal = analyse_record(rec, report.mb, heard, report.result, ready)) {
    report.refusal = std::move(refusal);
    return report;
  }
  const FileFit& r = report.result;
  for (std::size_t k = 0; k < static_cast<std::size_t>(rec.nparam); ++k) {
    ParameterResult p;
    p.value = r.fit.params[k];
    p.se = k < r.errors.separ.size() ? r.errors.separ[k] : 0.0;
    p.half_width = k < r.errors.clpar.size() ? r.errors.clpar[k] : 0.0;
    // The limits lie evenly about the value: 5 with a half width of 0.4 gives 4.6 to 5.4. For a
    // held parameter the half width is NaN, and so are both limits.
    p.lower = p.value - p.half_width;
    p.upper = p.value + p.half_width;
    p.masked = k < r.fit.pmask.size() && r.fit.pmask[k] == 0;
    p.frozen = k < r.fit.frozen.size() && r.fit.frozen[k] != 0;
    report.parameters.push_back(p);
  }
  return report;
}

}  // namespace orvelant
