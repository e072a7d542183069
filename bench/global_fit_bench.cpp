// What a global fit costs: 24 Hill-model data sets of seven rows, K and n
// shared and Vmax local (26 parameters), fitted jointly; and the test of
// sharing beside it, which fits each data set alone as well.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "record/model_catalogue.hpp"
#include "report/general_fit.hpp"

namespace orvelant {
namespace {

std::vector<DataSet> plates(int count) {
  const std::vector<double> s{0.25, 0.5, 1, 2, 4, 8, 16};
  std::vector<DataSet> sets;
  for (int d = 0; d < count; ++d) {
    DataSet set;
    const double v = 40.0 + 2.5 * d;
    for (std::size_t i = 0; i < s.size(); ++i) {
      set.x1.push_back(s[i]);
      const double h = std::pow(s[i], 1.5);
      set.y.push_back(v * h / (h + std::pow(2.0, 1.5)) * (1.0 + 0.03 * std::sin(1.7 * static_cast<double>(i + 7 * d))));
    }
    set.pinit = {1.0, 30.0, 1.0};
    set.lo = {0.01, 1.0, 0.1};
    set.hi = {100.0, 1000.0, 10.0};
    sets.push_back(set);
  }
  return sets;
}

CompiledModel hill() {
  auto compiled = CompiledModel::compile(std::get<PreparedEquation>(prepare_equation(funchar(2))).letters, 3, 1,
                                         std::vector<double>{1.0});
  return std::get<CompiledModel>(std::move(compiled));
}

void BM_GlobalFit24Sets(benchmark::State& state) {
  const std::vector<DataSet> sets = plates(24);
  const CompiledModel model = hill();
  const Sharing sharing{{1, 0, 1}, {0, 0, 0}, {0.0, 0.0, 0.0}};
  for (auto _ : state) {
    const JointFit j = fit_jointly(model, sets, sharing);
    benchmark::DoNotOptimize(j.ssr);
  }
}
BENCHMARK(BM_GlobalFit24Sets)->Unit(benchmark::kMillisecond);

void BM_GlobalFit24SetsWithTheTestOfSharing(benchmark::State& state) {
  const std::vector<DataSet> sets = plates(24);
  const CompiledModel model = hill();
  const Sharing sharing{{1, 0, 1}, {0, 0, 0}, {0.0, 0.0, 0.0}};
  for (auto _ : state) {
    const JointFit j = fit_jointly(model, sets, sharing);
    const SharingTest t = test_sharing(model, sets, sharing, j);
    benchmark::DoNotOptimize(t.f);
  }
}
BENCHMARK(BM_GlobalFit24SetsWithTheTestOfSharing)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvelant
