// The model function over a full data set: all rows in one call, as the fit
// asks for them, and row by row (row 1 rebuilds the parser, rows 2..1004 only
// evaluate); against the same models written as plain C++ in the engine's
// order of operations, over the same columns.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "expr/compiled_model.hpp"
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

CompiledModel compiled(const std::string& eqntext, int nparam, int nxvar) {
  const double c1 = 1.0;
  return std::get<CompiledModel>(CompiledModel::compile(eqntext, nparam, nxvar, std::span<const double>(&c1, 1)));
}

// A catalogue model with its counts, compiled once.
struct CatalogueModel {
  explicit CatalogueModel(int modelno)
      : counts(npar(modelno)), eqntext(prepared_text(modelno)), model(compiled(eqntext, counts.nparam, counts.nxvar)) {}

  const ModelCounts counts;
  const std::string eqntext;
  const CompiledModel model;
};

void engine_row_by_row(benchmark::State& state, int modelno, std::vector<double> var) {
  CatalogueModel m(modelno);
  const ModelCounts& counts = m.counts;
  const DataSet& d = data_set();
  const std::span<const double> columns[] = {d.x1, d.x2};
  const auto xs = std::span(columns).first(static_cast<std::size_t>(counts.nxvar));
  long long later_allocations = 0;
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 1; i <= kRows; ++i) {
      const long long before = g_allocations.load(std::memory_order_relaxed);
      sum += m.model.value(var, xs, static_cast<std::size_t>(i - 1));
      if (i != 1) later_allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["allocs_rows_2_to_n"] =
      benchmark::Counter(static_cast<double>(later_allocations), benchmark::Counter::kAvgIterations);
}

// All rows in one call, the parameters changing between calls as in a fit.
void engine_block(benchmark::State& state, int modelno, std::vector<double> var) {
  CatalogueModel m(modelno);
  const ModelCounts& counts = m.counts;
  const DataSet& d = data_set();
  const std::span<const double> columns[] = {d.x1, d.x2};
  std::vector<double> y(kRows);
  bool block = true;
  for (auto _ : state) {
    var[0] += 1e-9;
    block = m.model.block_values(var, std::span(columns).first(static_cast<std::size_t>(counts.nxvar)), y) && block;
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["block"] = block ? 1 : 0;
}

// The formulas as a compiled model would run them over the columns, kept
// out of line so that they see the columns as any caller's.
[[gnu::noinline]] void model1_plain(const double* x1, double* y, std::size_t n, double p1, double p2) {
  for (std::size_t i = 0; i < n; ++i) y[i] = p2 * (x1[i] / (x1[i] + p1));
}

[[gnu::noinline]] void model6_plain(const double* x1, const double* x2, double* y, std::size_t n, double p1, double p2,
                                    double p3, double p4, double c1) {
  for (std::size_t i = 0; i < n; ++i) y[i] = p2 * (x1[i] / (p1 * (c1 + x2[i] / p3) + x1[i] * (c1 + x2[i] / p4)));
}

// Y=P2*X1/(X1+P1) as the engine groups it: b*(c/(c+a)).
void BM_Model1_EngineRowByRow(benchmark::State& state) { engine_row_by_row(state, 1, {2.0, 3.0, 0.0, 1.0}); }
void BM_Model1_EngineBlock(benchmark::State& state) { engine_block(state, 1, {2.0, 3.0, 0.0, 1.0}); }

// The parameters pass through memory the compiler cannot see into, so that
// it cannot fold them into the formula as it could not for a fit's.
void BM_Model1_Plain(benchmark::State& state) {
  const DataSet& d = data_set();
  std::vector<double> y(kRows);
  std::vector<double> var{2.0, 3.0};
  for (auto _ : state) {
    var[0] += 1e-9;
    benchmark::DoNotOptimize(var.data());
    model1_plain(d.x1.data(), y.data(), y.size(), var[0], var[1]);
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Y=P2*X1/(P1*(C1+X2/P3)+X1*(C1+X2/P4)), grouped b*(e/(a*(g+f/c)+e*(g+f/d))).
void BM_Model6_EngineRowByRow(benchmark::State& state) {
  engine_row_by_row(state, 6, {2.0, 3.0, 4.0, 5.0, 0.0, 0.0, 1.0});
}
void BM_Model6_EngineBlock(benchmark::State& state) { engine_block(state, 6, {2.0, 3.0, 4.0, 5.0, 0.0, 0.0, 1.0}); }

void BM_Model6_Plain(benchmark::State& state) {
  const DataSet& d = data_set();
  std::vector<double> y(kRows);
  std::vector<double> var{2.0, 3.0, 4.0, 5.0, 1.0};
  for (auto _ : state) {
    var[0] += 1e-9;
    benchmark::DoNotOptimize(var.data());
    model6_plain(d.x1.data(), d.x2.data(), y.data(), y.size(), var[0], var[1], var[2], var[3], var[4]);
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The two halves of a fit's model: one compilation, and one row's evaluation.
void BM_Model1_CompileOnly(benchmark::State& state) {
  const std::string eqntext = prepared_text(1);
  for (auto _ : state) benchmark::DoNotOptimize(compiled(eqntext, 2, 1));
}

void BM_Model1_EvaluateOnly(benchmark::State& state) {
  const CompiledModel model = compiled(prepared_text(1), 2, 1);
  std::vector<double> var{2.0, 3.0};
  const std::vector<double> x{5.0};
  const std::span<const double> xs[] = {x};
  for (auto _ : state) {
    benchmark::DoNotOptimize(var.data());
    benchmark::DoNotOptimize(model.value(var, xs, 0));
  }
}

BENCHMARK(BM_Model1_CompileOnly);
BENCHMARK(BM_Model1_EvaluateOnly);
BENCHMARK(BM_Model1_EngineRowByRow);
BENCHMARK(BM_Model1_EngineBlock);
BENCHMARK(BM_Model1_Plain);
BENCHMARK(BM_Model6_EngineRowByRow);
BENCHMARK(BM_Model6_EngineBlock);
BENCHMARK(BM_Model6_Plain);

}  // namespace
}  // namespace orvelant
