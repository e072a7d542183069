// A whole fit of the largest data set a run accepts, 1004 rows of the mixed
// model, from the simplex start to the closing line, with the screen kept in
// memory.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "expr/compiled_model.hpp"
#include "report/fit_report.hpp"
#include "fit/bounds.hpp"
#include "fit/fit_model.hpp"
#include "fit/residuals_jacobian.hpp"
#include "mixed_model_data.hpp"
#include "record/run_record.hpp"

namespace orvelant {
namespace {

using bench::mixed_model_record;

// The record's catalogue equation prepared and compiled, as the run does it.
CompiledModel compiled_model(RunRecord& rec) {
  rec.eqntext = std::get<PreparedEquation>(prepare_equation(funchar(rec.modelno))).letters;
  return std::get<CompiledModel>(compile_record_model(rec));
}

void BM_FitMixedModel1004Rows(benchmark::State& state) {
  const RunRecord start = mixed_model_record();
  int accepted_passes = 0;
  bool converged = false;
  for (auto _ : state) {
    state.PauseTiming();
    RunRecord rec = start;
    const CompiledModel model = compiled_model(rec);
    MaskBounds mb;
    mb.reset(rec.nparam, rec.pboundlo_in, rec.pboundhi_in);
    const FitData data = fit_data(rec, model);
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
  const CompiledModel model = compiled_model(rec);
  const FitData data = fit_data(rec, model);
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
