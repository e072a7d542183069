#include "report/fit_report.hpp"

#include "report/plot2scrn.hpp"

namespace orvelant {

FitData fit_data(const RunRecord& rec, ModelFunction& model) {
  return FitData{rec.x1, rec.x2, rec.x3, rec.y1, rec.ndata, rec.nparam, rec.nxvar, rec.nconst, rec.eqntext, &model};
}

FileFit fit_record(RunRecord& rec, ModelFunction& model, const MaskBounds& mb, FitObserver& observer,
                   const FitOptions& options) {
  const FitData data = fit_data(rec, model);
  FitState state(rec.ndata, rec.nparam);
  FileFit r;
  r.fit = fit_model(data, rec.var, rec.pinit, mb, state, observer, options);
  r.errors = stderrpar(data, rec.var, mb);
  r.stats = compute_statistics(data, rec.var);
  r.resid = state.resid;
  rec.ycalc = r.stats.ycalc;
  return r;
}

void print_report(Screen& out, const RunRecord& rec, const FileFit& result) {
  print_error_analysis(out, result.errors, rec.eqntext);
  print_final_parameters(out, result.fit.params, result.errors);
  print_statistics(out, rec.x1, rec.y1, result.stats, result.resid);
  plot2scrn(out, rec.modelname, rec.x1, rec.y1, result.stats.ycalc);
}

}  // namespace orvelant
