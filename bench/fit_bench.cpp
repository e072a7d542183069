// A whole fit of the largest data set a run accepts: 1004 rows of the mixed
// model (four parameters, two X variables), from the simplex start to the
// closing line, with the screen kept in memory.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "expr/model_function.hpp"
#include "fit/bounds.hpp"
#include "fit/levenberg_marquardt.hpp"
#include "fit/residuals_jacobian.hpp"
#include "io/console.hpp"
#include "io/screen.hpp"
#include "record/model_catalogue.hpp"
#include "record/run_record.hpp"

namespace orvelant {
namespace {

constexpr int kModel = 6;
constexpr int kRows = kMaxRows;

// Rates of the mixed model at Km 2, Vmax 100, Ki1 3, Ki2 8 with about 2 %
// noise, written with three significant digits as a measured file would
// hold them, in ascending X1 as the run's sort leaves them.
RunRecord mixed_model_record() {
  RunRecord rec;
  rec.modelno = kModel;
  const ModelCounts counts = npar(kModel);
  rec.modelname = counts.modelname;
  rec.nparam = counts.nparam;
  rec.nxvar = counts.nxvar;
  rec.nconst = counts.nconst;
  rec.ndata = kRows;
  rec.pinit = {1, 80, 1, 5, 0, 0, 0, 0, 0, 0};
  rec.pboundlo_in = {0.01, 1, 0.01, 0.01, 0, 0, 0, 0, 0, 0};
  rec.pboundhi_in = {100, 1000, 100, 100, 0, 0, 0, 0, 0, 0};
  unsigned long long seed = 12345;
  auto noise = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (static_cast<double>(seed >> 11) / 9007199254740992.0 - 0.5) * 0.04;
  };
  auto three_digits = [](double v) {
    const double scale = std::pow(10.0, 2 - std::floor(std::log10(std::fabs(v))));
    return std::round(v * scale) / scale;
  };
  for (int i = 0; i < kRows; ++i) {
    const double s = 0.25 + 0.1 * (i / 4);  // 251 substrate levels
    const double inh = 3.0 * (i % 4);       // inhibitor 0, 3, 6, 9
    const double v = 100 * s / (2 * (1 + inh / 3) + s * (1 + inh / 8));
    rec.x1.push_back(s);
    rec.x2.push_back(inh);
    rec.y1.push_back(three_digits(v * (1 + noise())));
  }
  rec.x3.assign(kRows, 0.0);
  rec.ycalc.assign(kRows, 0.0);
  rec.var.assign(rec.pinit.begin(), rec.pinit.begin() + rec.nparam);
  rec.var.insert(rec.var.end(), static_cast<std::size_t>(rec.nxvar), 0.0);
  rec.var.push_back(1.0);
  return rec;
}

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
