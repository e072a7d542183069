#pragma once
// One data file from a prepared record to its report: the fit, the error
// analysis and the statistics as values, then the printing as a step of its own.

#include "expr/compiled_model.hpp"
#include "fit/bound_polish.hpp"
#include "fit/bounds.hpp"
#include "fit/fit_model.hpp"
#include "io/line_writer.hpp"
#include "record/model_catalogue.hpp"
#include "record/run_record.hpp"
#include "report/output_statistics.hpp"
#include "report/parameter_errors.hpp"

namespace orvelant {

// The fit's observer with one more event: the model about to be fitted.
class AnalysisObserver : public FitObserver {
 public:
  virtual void model(std::string_view /*modelname*/, const PreparedEquation& /*equation*/) {}
};

struct FileFit {
  FitResult fit;
  ErrorAnalysis errors;
  FitStatistics stats;
  std::vector<double> resid;  // the fit's residuals, as the comparison table shows them
  // When the fit was finished at its bounds (the batch program does so), fit
  // holds the polished fit and errors, stats and resid are taken there.
  BoundPolish polish;
};

// The fit's view of the record's data and the compiled model.
FitData fit_data(const RunRecord& rec, const CompiledModel& model, ModelWarnings& warnings = no_warnings());

// The record's model compiled from its prepared equation (rec.eqntext) and
// its constants (the C part of rec.var).
std::variant<CompiledModel, EquationError> compile_record_model(const RunRecord& rec,
                                                                ModelWarnings& warnings = no_warnings());

// The model at the record's estimates with every X at 0: the engine's first
// value, which warns where an evaluation would.
double first_model_value(const RunRecord& rec, const CompiledModel& model, ModelWarnings& warnings);

// The model block before the fit: the model's name, the operand lines and
// the equation, or the parentheses error of one that does not balance.
void print_model_block(LineWriter& out, std::string_view modelname);
void print_model_equation(LineWriter& out, const std::variant<PreparedEquation, ParenthesesError>& prepared);
// The same block for a law beyond the six or an equation of the user's: its
// own parameters, X variables and constants in place of the six's lines.
void print_definition_block(LineWriter& out, std::string_view modelname, const ModelDefinition& law);
// Whether the definition is one of the six as the catalogue gives it.
bool is_catalogue_model(const ModelDefinition& law);

// Fits the prepared record (data arrays built, constants in, model compiled)
// from its initial estimates; leaves the fitted parameters in rec.var and the
// fitted values in rec.ycalc. Only the observer hears of the fit and of the
// engine's warnings.
FileFit fit_record(RunRecord& rec, const CompiledModel& model, const MaskBounds& mb, FitObserver& observer,
                   const FitOptions& options = {});

// The report after the fit's lines: error analysis, final parameters,
// statistics, comparison table and plot; equation as the error analysis
// shows it.
void print_report(LineWriter& out, const RunRecord& rec, const FileFit& result);

}  // namespace orvelant
