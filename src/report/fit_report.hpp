#pragma once
// One data file from a prepared record to its report: the fit, the error
// analysis and the statistics as values, then the printing as a step of its own.

#include "expr/model_function.hpp"
#include "fit/bound_polish.hpp"
#include "fit/bounds.hpp"
#include "fit/levenberg_marquardt.hpp"
#include "io/screen.hpp"
#include "record/run_record.hpp"
#include "report/output_statistics.hpp"
#include "report/parameter_errors.hpp"

namespace orvelant {

struct FileFit {
  FitResult fit;
  ErrorAnalysis errors;
  FitStatistics stats;
  std::vector<double> resid;  // the fit's residuals, as the comparison table shows them
  // When the fit was finished at its bounds (the batch program does so), fit
  // holds the polished fit and errors, stats and resid are taken there.
  BoundPolish polish;
};

// The fit's view of the record's data and model.
FitData fit_data(const RunRecord& rec, ModelFunction& model);

// Fits the prepared record (data arrays built, constants in, model prepared)
// from its initial estimates; leaves the fitted parameters in rec.var and the
// fitted values in rec.ycalc. Only the observer hears of the fit.
FileFit fit_record(RunRecord& rec, ModelFunction& model, const MaskBounds& mb, FitObserver& observer,
                   const FitOptions& options = {});

// The report after the fit's lines: error analysis, final parameters,
// statistics, comparison table and plot.
void print_report(Screen& out, const RunRecord& rec, const FileFit& result);

}  // namespace orvelant
