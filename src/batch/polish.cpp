/*
 * Finishes a fit that needs polishing, recomputes the errors, statistics and residuals that depend
 * on its parameters, and words its ending and held parameters for the results.
 */
#include "batch/polish.hpp"

#include <algorithm>

#include "batch/result_text.hpp"
#include "fit/bound_polish.hpp"
#include "io/run_stop.hpp"

namespace orvelant::batch {

void polish_file_fit(RunRecord& rec, const MaskBounds& mb, FileFit& result) {
  if (!needs_polish(result.fit, mb)) return;
  const auto compiled = compile_record_model(rec);
  const auto* model = std::get_if<CompiledModel>(&compiled);
  if (!model) return;
  const FitData data = fit_data(rec, *model);
  BoundPolish polish;
  try {
    polish = polish_fit(data, rec.var, mb, result.fit);
  } catch (const RunStop&) {
    // result is untouched up to here, so a stopped polish leaves the earlier fit standing.
    return;
  }
  if (!polish.ran) return;
  result.fit = polish.fit;
  // The fit is copied out first, since this move empties polish.
  result.polish = std::move(polish);
  result.errors = stderrpar(data, rec.var, mb);
  result.stats = compute_statistics(data, rec.var);
  result.resid.assign(result.stats.ycalc.size(), 0.0);
  for (std::size_t i = 0; i < result.resid.size(); ++i) result.resid[i] = rec.y1[i] - result.stats.ycalc[i];
  rec.ycalc = result.stats.ycalc;
}

std::string reported_ending(const FileFit& result) {
  const bool held = std::find(result.polish.held.begin(), result.polish.held.end(), 1) != result.polish.held.end();
  if (result.polish.ran && held && result.fit.ending == FitEnding::Converged) return "converged_at_bound";
  return std::string(ending_name(result.fit.ending));
}

std::string held_names(const FileFit& result) {
  std::string s;
  for (std::size_t k = 0; k < result.polish.held.size(); ++k) {
    // Names count from 1 while k counts from 0: flags 0, 1, 0, 1 give "P2, P4".
    if (!result.polish.held[k]) continue;
    if (!s.empty()) s += ", ";
    s += "P" + std::to_string(k + 1);
  }
  return s;
}

}  // namespace orvelant::batch
