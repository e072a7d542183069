// Groups per second of the batch program on one table of 10,000 groups
// (competitive inhibition, 24 rows each: 6 substrate by 4 inhibitor
// levels), self-started and with the estimates and bounds given, against
// the same fits from 10,000 data files; with one job and with every core.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_run.hpp"

namespace orvelant {
namespace {

namespace fs = std::filesystem;

constexpr int kGroups = 10000;
const char* const kStart = "P1=1,P2=40,P3=1";
const char* const kLower = "P1=0.01,P2=1,P3=0.01";
const char* const kUpper = "P1=100,P2=1000,P3=100";

// The table and the folder of data files holding the same rows, for as long as the program runs.
class Data {
 public:
  Data() {
    root_ = fs::temp_directory_path() / ("orvelant-bench-table-" + std::to_string(std::random_device{}()));
    fs::create_directories(root_ / "files");
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> noise(-0.04, 0.04);
    std::uniform_real_distribution<double> spread(0.5, 2.0);
    std::ofstream table(root_ / "screen.csv");
    table << "compound,S,I,v\n";
    for (int g = 0; g < kGroups; ++g) {
      const double km = 2.0 * spread(rng), vmax = 40.0 * spread(rng), ki = 1.5 * spread(rng);
      std::ostringstream file;
      file << "3\n" << "1 40 1\n0.01 1 0.01\n100 1000 100\n";
      for (double i : {0.0, 1.0, 2.0, 4.0}) {
        for (double s : {0.5, 1.0, 2.0, 4.0, 8.0, 16.0}) {
          const double v = vmax * s / (km * (1 + i / ki) + s) * (1 + noise(rng));
          char row[96];
          std::snprintf(row, sizeof row, "%.17g,%.17g,%.17g", s, i, v);
          table << "c" << g << "," << row << "\n";
          std::snprintf(row, sizeof row, "%.17g %.17g %.17g\n", s, i, v);
          file << row;
        }
      }
      char name[32];
      std::snprintf(name, sizeof name, "c%05d.dat", g);
      std::ofstream(root_ / "files" / name) << file.str();
    }
  }
  ~Data() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string table() const { return (root_ / "screen.csv").string(); }
  std::string files() const { return (root_ / "files").string(); }

 private:
  fs::path root_;
};

const Data& data() {
  static const Data d;
  return d;
}

void run(benchmark::State& state, std::vector<std::string> args) {
  const int jobs = state.range(0) == 0 ? static_cast<int>(std::thread::hardware_concurrency()) : 1;
  args.insert(args.begin(), {"-q", "-f", "csv", "-j", std::to_string(jobs)});
  for (auto _ : state) {
    std::istringstream in;
    std::ostringstream out, err;
    if (batch::batch_main(args, {in, out, err, false}) != 0) state.SkipWithError("a group was refused");
    benchmark::DoNotOptimize(out.str().data());
  }
  state.counters["groups_per_s"] = benchmark::Counter(
      static_cast<double>(kGroups) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["jobs"] = jobs;
}

void BM_TableSelfStarted(benchmark::State& state) {
  run(state, {"--model", "3", "--by", "compound", data().table()});
}
void BM_TableGivenEstimates(benchmark::State& state) {
  run(state, {"--model", "3", "--by", "compound", "--start", kStart, "--lower", kLower, "--upper", kUpper,
              data().table()});
}
void BM_DataFilesSameFits(benchmark::State& state) { run(state, {data().files()}); }

// Argument 1: one job; 0: every core.
BENCHMARK(BM_TableSelfStarted)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TableGivenEstimates)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DataFilesSameFits)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace orvelant
