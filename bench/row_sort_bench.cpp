// The row sort on 1004 rows: in order with each X1 four times (the mixed
// model's files: substrate levels by inhibitor levels), and in no order.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "data/dsort3.hpp"

namespace orvelant {
namespace {

constexpr int kRows = 1004;

void sort_rows(benchmark::State& state, const std::vector<double>& keys) {
  std::vector<double> x1, y1(kRows), x2(kRows), x3(kRows);
  for (auto _ : state) {
    state.PauseTiming();
    x1 = keys;
    for (int i = 0; i < kRows; ++i) y1[static_cast<std::size_t>(i)] = i;
    state.ResumeTiming();
    dsort3(x1, y1, x2, x3, kRows, 4);
    benchmark::DoNotOptimize(y1.data());
  }
}

void BM_RowSortInOrderWithTies(benchmark::State& state) {
  std::vector<double> keys;
  for (int i = 0; i < kRows; ++i) keys.push_back(0.25 + 0.1 * (i / 4));
  sort_rows(state, keys);
}
BENCHMARK(BM_RowSortInOrderWithTies);

void BM_RowSortInNoOrder(benchmark::State& state) {
  std::mt19937 rng(3);
  std::vector<double> keys;
  for (int i = 0; i < kRows; ++i) keys.push_back(std::uniform_real_distribution<double>(0.0, 100.0)(rng));
  sort_rows(state, keys);
}
BENCHMARK(BM_RowSortInNoOrder);

}  // namespace
}  // namespace orvelant
