// The model function over a full data set, the way the fit calls it (row 1
// rebuilds the parser, rows 2..1004 only evaluate), against the same models
// written as plain C++ in the engine's order of operations.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "expr/model_function.hpp"
#include "io/console.hpp"
#include "io/screen.hpp"
#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"

// Counts heap requests, so the bench can show that rows after the first
// allocate nothing. This is the bench program's only replacement of new.
namespace {
std::atomic<long long> g_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace orvelant {
namespace {

constexpr int kRows = 1004;

struct DataSet {
  std::vector<double> x1, x2;
};

const DataSet& data_set() {
  static const DataSet d = [] {
    DataSet s;
    for (int i = 0; i < kRows; ++i) {
      s.x1.push_back(5.0 + 0.5 * (i % 97));
      s.x2.push_back(25.0 * (i % 5));
    }
    return s;
  }();
  return d;
}

// The equation text as model preparation leaves it: no blanks, upper case.
std::string prepared_text(int modelno) { return uppercase(removesp(funchar(modelno))); }

void engine(benchmark::State& state, int modelno, std::vector<double> var) {
  const ModelCounts counts = npar(modelno);
  const std::string eqntext = prepared_text(modelno);
  const DataSet& d = data_set();
  MemoryConsole console(".", {});
  Screen out(console);
  ModelFunction model(out);
  const auto xpart = static_cast<std::size_t>(counts.nparam);
  long long later_allocations = 0;
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 1; i <= kRows; ++i) {
      var[xpart] = d.x1[static_cast<std::size_t>(i - 1)];
      if (counts.nxvar >= 2) var[xpart + 1] = d.x2[static_cast<std::size_t>(i - 1)];
      const long long before = g_allocations.load(std::memory_order_relaxed);
      sum += model.func(i, counts.nconst, counts.nparam, counts.nxvar, eqntext, var);
      if (i != 1) later_allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["allocs_rows_2_to_n"] =
      benchmark::Counter(static_cast<double>(later_allocations), benchmark::Counter::kAvgIterations);
}

// Y=P2*X1/(X1+P1) as the engine groups it: b*(c/(c+a)).
void BM_Model1_Engine(benchmark::State& state) { engine(state, 1, {2.0, 3.0, 0.0, 1.0}); }

void BM_Model1_Plain(benchmark::State& state) {
  const DataSet& d = data_set();
  std::vector<double> var{2.0, 3.0, 0.0, 1.0};
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 1; i <= kRows; ++i) {
      var[2] = d.x1[static_cast<std::size_t>(i - 1)];
      benchmark::DoNotOptimize(var.data());
      const double p1 = var[0], p2 = var[1], x1 = var[2];
      sum += p2 * (x1 / (x1 + p1));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Y=P2*X1/(P1*(C1+X2/P3)+X1*(C1+X2/P4)), grouped b*(e/(a*(g+f/c)+e*(g+f/d))).
void BM_Model6_Engine(benchmark::State& state) { engine(state, 6, {2.0, 3.0, 4.0, 5.0, 0.0, 0.0, 1.0}); }

void BM_Model6_Plain(benchmark::State& state) {
  const DataSet& d = data_set();
  std::vector<double> var{2.0, 3.0, 4.0, 5.0, 0.0, 0.0, 1.0};
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 1; i <= kRows; ++i) {
      var[4] = d.x1[static_cast<std::size_t>(i - 1)];
      var[5] = d.x2[static_cast<std::size_t>(i - 1)];
      benchmark::DoNotOptimize(var.data());
      const double p1 = var[0], p2 = var[1], p3 = var[2], p4 = var[3], x1 = var[4], x2 = var[5], c1 = var[6];
      sum += p2 * (x1 / (p1 * (c1 + x2 / p3) + x1 * (c1 + x2 / p4)));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The two halves of a pass: one rebuild, and one evaluation without it.
void BM_Model1_RebuildOnly(benchmark::State& state) {
  const std::string eqntext = prepared_text(1);
  MemoryConsole console(".", {});
  Screen out(console);
  ModelFunction model(out);
  std::vector<double> var{2.0, 3.0, 5.0, 1.0};
  for (auto _ : state) benchmark::DoNotOptimize(model.func(1, 1, 2, 1, eqntext, var));
}

void BM_Model1_EvaluateOnly(benchmark::State& state) {
  const std::string eqntext = prepared_text(1);
  MemoryConsole console(".", {});
  Screen out(console);
  ModelFunction model(out);
  std::vector<double> var{2.0, 3.0, 5.0, 1.0};
  model.func(1, 1, 2, 1, eqntext, var);
  for (auto _ : state) {
    benchmark::DoNotOptimize(var.data());
    benchmark::DoNotOptimize(model.func(2, 1, 2, 1, eqntext, var));
  }
}

BENCHMARK(BM_Model1_RebuildOnly);
BENCHMARK(BM_Model1_EvaluateOnly);
BENCHMARK(BM_Model1_Engine);
BENCHMARK(BM_Model1_Plain);
BENCHMARK(BM_Model6_Engine);
BENCHMARK(BM_Model6_Plain);

}  // namespace
}  // namespace orvelant
