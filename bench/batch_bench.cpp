// Files per second of the batch program on two generated folders: 1,000
// twelve-row Michaelis-Menten files and 100 mixed-inhibition files of 1004
// rows, with one job and with every core.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "batch/batch_run.hpp"

namespace orvelant {
namespace {

namespace fs = std::filesystem;

// A folder of generated files that lives as long as the program.
class Folder {
 public:
  // The generator's seed is fixed, so the rows repeat from run to run, while the random number in
  // the folder name keeps two runs from writing into the same place. Any model other than 1 gets
  // the mixed-inhibition file.
  Folder(const std::string& tag, int files, int model) {
    path_ = fs::temp_directory_path() / ("orvelant-bench-" + tag + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(path_);
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> noise(-0.02, 0.02);
    for (int f = 0; f < files; ++f) {
      std::ostringstream out;
      if (model == 1) {
        out << "1\n0.1 200\n0.001 1\n1 10000\n";
        // Six substrate levels, each listed twice, make the twelve rows. At x = 0.0641 the
        // noiseless rate would be half of 212.7.
        const double s[] = {0.02, 0.02, 0.06, 0.06, 0.11, 0.11, 0.22, 0.22, 0.56, 0.56, 1.10, 1.10};
        for (double x : s) out << x << " " << 212.7 * x / (0.0641 + x) * (1 + noise(rng)) << "\n";
      } else {
        out << "6\n1 50 1 1\n0.01 1 0.01 0.01\n100 1000 100 100\n";
        for (int i = 0; i < 1004; ++i) {
          // The integer division moves s on every fourth row while the remainder cycles the
          // inhibitor, so each of the 251 substrate levels meets 0, 3, 6 and 9. Row i = 5 gets s =
          // 0.35 and inh = 3.
          const double s = 0.25 + 0.1 * (i / 4), inh = 3.0 * (i % 4);
          out << s << " " << inh << " " << 100 * s / (2 * (1 + inh / 3) + s * (1 + inh / 8)) * (1 + noise(rng)) << "\n";
        }
      }
      char name[32];
      std::snprintf(name, sizeof name, "f%04d.dat", f);
      std::ofstream(path_ / name) << out.str();
    }
  }
  // The error_code overload reports a failed removal instead of throwing, as an exception leaving
  // a destructor would end the program.
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string path() const { return path_.string(); }

 private:
  fs::path path_;
};

void run_folder(benchmark::State& state, const Folder& folder, int files) {
  const int jobs = state.range(0) == 0 ? static_cast<int>(std::thread::hardware_concurrency()) : 1;
  for (auto _ : state) {
    // Fresh streams for each pass keep the output of earlier passes from piling up in memory.
    std::istringstream in;
    std::ostringstream out, err;
    const int status =
        batch::batch_main({"-q", "-f", "csv", "-j", std::to_string(jobs), folder.path()}, {in, out, err, false});
    if (status != 0) state.SkipWithError("a file was refused");
    benchmark::DoNotOptimize(out.str().data());
  }
  // The library divides a rate counter by the elapsed time: 5 passes over 1000 files in 2 s show
  // as 2500 files per second.
  state.counters["files_per_s"] = benchmark::Counter(
      static_cast<double>(files) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["jobs"] = jobs;
}

void BM_Batch1000TwelveRowModel1(benchmark::State& state) {
  // Static because the library may call this function several times, for each argument and while
  // it settles the pass count. The files are written once, outside the timed loop, and both job
  // counts read the same ones.
  static const Folder folder("m1", 1000, 1);
  run_folder(state, folder, 1000);
}
// Argument 1: one job; 0: every core.
BENCHMARK(BM_Batch1000TwelveRowModel1)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Batch100Model6Of1004Rows(benchmark::State& state) {
  static const Folder folder("m6", 100, 6);
  run_folder(state, folder, 100);
}
BENCHMARK(BM_Batch100Model6Of1004Rows)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvelant
