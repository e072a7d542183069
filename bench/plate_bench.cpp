// A screen from the plate reader to a verdict per compound: 10 plates of
// 384 wells x 60 time points, twelve compounds of three mechanisms (30
// substrate and inhibitor levels each, on every plate), read, rated and
// compared with one job and with every core.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_run.hpp"
#include "plate/plate_generator.hpp"

namespace orvelant {
namespace {

namespace fs = std::filesystem;

// Writes the plate map and one reads file per plate into a temporary folder, keeps their paths for
// building command lines, and removes the folder when destroyed.
class Screen {
 public:
  Screen() {
    path_ = fs::temp_directory_path() / ("orvelant-bench-plates-" + std::to_string(std::random_device{}()));
    fs::create_directories(path_);
    testing::ScreenDesign d;
    d.plates = 10;
    for (int c = 0; c < 12; ++c) {
      // The remainder deals models 3, 4 and 5 out in turn, four compounds each. The lambda copies
      // model because it is called after this loop pass has ended.
      const int model = 3 + c % 3;
      d.compounds.push_back({"c" + std::to_string(c + 1), [model](double s, double i) {
                               const double km = 20.0, v = 5e-4, ki = 10.0;
                               // Inhibitor raises the apparent Km in model 3, lowers the apparent
                               // Vmax in model 4, and lowers both in model 5. At s = 20 and i =
                               // 10, models 3 and 5 both give 1.67e-4 and model 4 gives 1.25e-4,
                               // so other substrate levels are needed to tell 3 from 5.
                               if (model == 3) return v * s / (km * (1 + i / ki) + s);
                               if (model == 4) return v * s / ((km + s) * (1 + i / ki));
                               return v * s / (km + s * (1 + i / ki));
                             }});
    }
    // Six substrate by five inhibitor levels give 30 combinations; for twelve compounds that is
    // 360, which fits within 384 wells.
    d.substrate = {5, 10, 20, 40, 80, 160};
    d.inhibitor = {0, 5, 10, 20, 40};
    const testing::GeneratedScreen s = testing::generate_screen(d);
    // Binary mode keeps the line ends as generated on every platform.
    std::ofstream((path_ / "map.csv").string(), std::ios::binary) << s.map_csv;
    for (std::size_t k = 0; k < s.reads_csv.size(); ++k) {
      const fs::path p = path_ / ("plate" + std::to_string(k + 1) + ".csv");
      std::ofstream(p.string(), std::ios::binary) << s.reads_csv[k];
      reads_.push_back(p.string());
    }
  }
  ~Screen() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::vector<std::string> args(int jobs) const {
    std::vector<std::string> a{"--map", (path_ / "map.csv").string(), "--compare", "--scale", "0.1", "-q", "-f", "csv",
                               "-j", std::to_string(jobs)};
    // Each plate's file gets its own --reads option, in plate order.
    for (const std::string& r : reads_) {
      a.push_back("--reads");
      a.push_back(r);
    }
    return a;
  }

 private:
  fs::path path_;
  std::vector<std::string> reads_;
};

// Built on the first call and shared by both job counts. The benchmark calls it before its loop,
// so generating the plates is not timed.
const Screen& screen() {
  static const Screen s;
  return s;
}

void BM_PlateScreen(benchmark::State& state) {
  const std::vector<std::string> args = screen().args(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::istringstream in;
    std::ostringstream out, err;
    const int status = batch::batch_main(args, {in, out, err, false});
    if (status != 0) state.SkipWithError(err.str().c_str());
    benchmark::DoNotOptimize(out.str().size());
  }
}
// Unlike the folder benchmark, the argument is the job count itself. hardware_concurrency may
// return 0 when the count is unknown, hence the floor of 1. Real time is measured because CPU time
// would not show the gain from more jobs.
BENCHMARK(BM_PlateScreen)->Arg(1)->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvelant
