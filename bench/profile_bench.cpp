// What --profile costs per file: the profile limits of every parameter
// beside one plain fit, for the shipped twelve-row Michaelis-Menten example
// and for a 1004-row mixed-inhibition file, with the refits they take.

#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <string>

#include "batch/batch_fit.hpp"
#include "batch/profile.hpp"

namespace orvelant {
namespace {

// The shipped treated-enzyme example's lines.
batch::DataSource treated() {
  // The text follows the data file's order: model number, starting values, lower bounds, upper
  // bounds, then substrate and rate rows.
  return {"treated", "",
          "1\n0.1, 200\n0.001, 1\n1, 10000\n0.02 76\n0.02 47\n0.06 97\n0.06 107\n0.11 123\n0.11 139\n"
          "0.22 159\n0.22 152\n0.56 191\n0.56 201\n1.10 207\n1.10 200\n"};
}

batch::DataSource mixed_1004_rows() {
  // A fixed seed gives the same rows on each run, so timings and refit counts can be compared.
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> noise(-0.02, 0.02);
  std::ostringstream out;
  out << "6\n1 50 1 1\n0.01 1 0.01 0.01\n100 1000 100 100\n";
  for (int i = 0; i < 1004; ++i) {
    // Four inhibitor levels per substrate level: the last row, i = 1003, has s = 25.25 and inh =
    // 9.
    const double s = 0.25 + 0.1 * (i / 4), inh = 3.0 * (i % 4);
    // The stream's default precision rounds each value to six significant digits, so the fit sees
    // the rounded rates.
    out << s << " " << inh << " " << 100 * s / (2 * (1 + inh / 3) + s * (1 + inh / 8)) * (1 + noise(rng)) << "\n";
  }
  return {"mixed", "", out.str()};
}

// The source is built by the caller before the loop, so generating its text is not timed, but
// everything fit_source does is.
void fit_only(benchmark::State& state, const batch::DataSource& source) {
  for (auto _ : state) {
    batch::FileOutcome o = batch::fit_source(source, false);
    if (!o.fitted) state.SkipWithError(o.message.c_str());
    benchmark::DoNotOptimize(o.result.fit.ssr);
  }
}

void profile_only(benchmark::State& state, const batch::DataSource& source) {
  // One fit before the loop supplies what profile_limits works from, so the timing covers the
  // profiling alone and can be set beside fit_only.
  const batch::FileOutcome o = batch::fit_source(source, false);
  // An error raised before the loop makes the library run none of its passes, so a failed fit is
  // never profiled.
  if (!o.fitted) state.SkipWithError(o.message.c_str());
  int refits = 0;
  for (auto _ : state) {
    const batch::ProfileLimits p = batch::profile_limits(o.read, o.mb, o.result);
    // Reset on each pass, so that the counter shows the refits of one profiling, summed over its
    // parameters, and does not grow with the number of passes.
    refits = 0;
    for (const batch::ParameterProfile& q : p.params) refits += q.refits;
    benchmark::DoNotOptimize(p.threshold);
  }
  state.counters["refits"] = refits;
}

void BM_FitTreated(benchmark::State& state) { fit_only(state, treated()); }
BENCHMARK(BM_FitTreated)->Unit(benchmark::kMicrosecond);

void BM_ProfileTreated(benchmark::State& state) { profile_only(state, treated()); }
BENCHMARK(BM_ProfileTreated)->Unit(benchmark::kMicrosecond);

// Milliseconds here, against microseconds for the twelve-row file, as each model pass covers over
// eighty times the rows.
void BM_FitMixed1004Rows(benchmark::State& state) { fit_only(state, mixed_1004_rows()); }
BENCHMARK(BM_FitMixed1004Rows)->Unit(benchmark::kMillisecond);

void BM_ProfileMixed1004Rows(benchmark::State& state) { profile_only(state, mixed_1004_rows()); }
BENCHMARK(BM_ProfileMixed1004Rows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvelant
