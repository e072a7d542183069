// A whole fit of the largest data set a run accepts, 1004 rows of the mixed
// model, from the simplex start to the closing line, with the screen kept in
// memory.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "expr/model_function.hpp"
#include "fit/bounds.hpp"
#include "fit/levenberg_marquardt.hpp"
#include "fit/residuals_jacobian.hpp"
#include "io/console.hpp"
#include "io/screen.hpp"
#include "mixed_model_data.hpp"
#include "record/run_record.hpp"

namespace orvelant {
namespace {

using bench::mixed_model_record;

void BM_FitMixedModel1004Rows(benchmark::State& state) {
  const RunRecord start = mixed_model_record();
  int accepted_passes = 0;
  bool converged = false;
  for (auto _ : state) {
    state.PauseTiming();
    RunRecord rec = start;
    MemoryConsole console(".", {});
    Screen out(console);
    ModelFunction model(out);
    prepare_model(out, model, rec);
    MaskBounds mb;
    mb.reset(rec.nparam, rec.pboundlo_in, rec.pboundhi_in);
    FitData data{rec.x1, rec.x2, rec.x3, rec.y1, rec.ndata, rec.nparam, rec.nxvar, rec.nconst, rec.eqntext, &model};
    state.ResumeTiming();

    FitState fit(rec.ndata, rec.nparam);
    FitObserver silent;
    const FitResult result = fit_model(data, rec.var, rec.pinit, mb, fit, silent);
    benchmark::DoNotOptimize(rec.var.data());
    converged = result.ending == FitEnding::Converged;
    accepted_passes = static_cast<int>(result.passes.size()) - 2;
  }
  state.counters["accepted_passes"] = accepted_passes;
  state.counters["converged"] = converged ? 1 : 0;
}
BENCHMARK(BM_FitMixedModel1004Rows)->Unit(benchmark::kMillisecond);

// One pass of model values over the same rows, as the residuals take them:
// the cost of one model evaluation inside a fit.
void BM_MixedModelValues1004Rows(benchmark::State& state) {
  RunRecord rec = mixed_model_record();
  MemoryConsole console(".", {});
  Screen out(console);
  ModelFunction model(out);
  prepare_model(out, model, rec);
  FitData data{rec.x1, rec.x2, rec.x3, rec.y1, rec.ndata, rec.nparam, rec.nxvar, rec.nconst, rec.eqntext, &model};
  std::vector<double> resid(static_cast<std::size_t>(rec.ndata));
  for (auto _ : state) {
    calculate_residuals(data, rec.var, resid);
    benchmark::DoNotOptimize(resid.data());
  }
  state.SetItemsProcessed(state.iterations() * rec.ndata);
}
BENCHMARK(BM_MixedModelValues1004Rows);

}  // namespace
}  // namespace orvelant
