// What a figure costs beside the fit it draws: the fit of a file and the
// SVG document of the fitted file, for the mixed-model example (24 rows,
// four inhibitor levels) and for the largest file a run accepts (1004 rows
// of the mixed model at four levels).

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "batch/batch_fit.hpp"
#include "batch/svg_figure.hpp"
#include "record/run_record.hpp"

namespace orvelant::batch {
namespace {

std::string example_bytes() {
  std::ifstream in(std::string(ORVELANT_SOURCE_DIR) + "/examples/mixed_model6.dat", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Rates of the mixed model at Km 2, Vmax 100, Ki1 3, Ki2 8 with a little
// deterministic noise, three significant digits.
std::string largest_file() {
  std::ostringstream f;
  f << "6\n1, 80, 1, 5\n0.01, 1, 0.01, 0.01\n100, 1000, 100, 100\n";
  f.precision(3);
  for (int row = 0; row < kMaxRows; ++row) {
    const double s = 0.25 + 0.02 * (row / 4);
    const double i = std::array<double, 4>{0, 2, 5, 10}[static_cast<std::size_t>(row % 4)];
    const double v = 100 * s / (2 * (1 + i / 3) + s * (1 + i / 8)) * (1 + 0.02 * std::sin(row * 0.7));
    f << s << " " << i << " " << v << "\n";
  }
  return f.str();
}

void BM_Fit(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    FileOutcome o = fit_source({"bench.dat", "", bytes}, false);
    benchmark::DoNotOptimize(o.result.fit.params.data());
  }
}

void BM_Figure(benchmark::State& state, const std::string& bytes) {
  const FileOutcome o = fit_source({"bench.dat", "", bytes}, false);
  if (!o.fitted) state.SkipWithError(o.message.c_str());
  std::size_t size = 0;
  for (auto _ : state) {
    std::string svg = svg_figure(o);
    size = svg.size();
    benchmark::DoNotOptimize(svg.data());
  }
  state.counters["bytes"] = static_cast<double>(size);
}

BENCHMARK_CAPTURE(BM_Fit, mixed_example, example_bytes())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Figure, mixed_example, example_bytes())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Fit, mixed_1004_rows, largest_file())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Figure, mixed_1004_rows, largest_file())->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvelant::batch
