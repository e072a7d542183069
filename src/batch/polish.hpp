#pragma once
// A file's or a candidate's fit finished at its bounds: the polished fit
// with its error analysis and statistics taken at the polished point.

#include "fit/bounds.hpp"
#include "record/run_record.hpp"
#include "report/fit_report.hpp"

namespace orvelant::batch {

// Polishes result (fitted on rec, its model compiled again here) when it
// ends at a bound or without converging; then rec.var and rec.ycalc hold
// the polished fit. Leaves result as it is otherwise.
void polish_file_fit(RunRecord& rec, const MaskBounds& mb, FileFit& result);

// The fit's ending as the results name it: converged_at_bound when the
// polished fit converged with parameters held at their bounds.
std::string reported_ending(const FileFit& result);

// The held parameters' names, "P3" or "P1, P3"; empty when none.
std::string held_names(const FileFit& result);

}  // namespace orvelant::batch
