// A whole run on an arbitrary data file: selected, confirmed, read, fitted
// and reported. Reaches the fit, the error analysis and the plot with
// whatever numbers a file can hold (infinities, -0, crossed bounds).

#include <cstddef>
#include <cstdint>

#include "console/run_flow.hpp"
#include "fuzz_support.hpp"
#include "io/console.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path dir = [] {
    auto d = orvelant::fuzz::scratch_dir() / "run";
    std::filesystem::create_directories(d);
    return d;
  }();
  orvelant::fuzz::write_file(dir / "fuzz.dat", std::string_view(reinterpret_cast<const char*>(data), size));
  // The first listed file, its name as offered, the model confirmed, the end prompt.
  orvelant::MemoryConsole console(dir, {"1", "", "y", ""});
  const int status = orvelant::run(console);
  if (status < 0 || status > 2) __builtin_trap();
  return 0;
}
