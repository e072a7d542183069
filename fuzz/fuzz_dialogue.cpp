// The whole dialogue on arbitrary keyboard input against a folder the input
// makes: how many files, their names (blanks, long names, line ends), folders,
// links and pipes among them, and what is typed at each prompt, paths
// included. Lines before the first directive are typed; an input that makes
// no entry runs against the six prepared files.

#include <cstddef>
#include <cstdint>

#include "console/run_flow.hpp"
#include "fuzz_support.hpp"
#include "io/console.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fuzz = orvelant::fuzz;
  static const std::filesystem::path folder = fuzz::scratch_dir() / "dialogue";
  // A few generated rows are enough here; the whole-run target writes long files.
  const fuzz::SceneRules rules{.leading_lines_typed = true, .max_rows = 40};
  fuzz::Scene scene = fuzz::make_scene(std::string_view(reinterpret_cast<const char*>(data), size), folder, rules);
  if (!scene.entries_given) {
    fuzz::write_samples(folder);
    scene.entries = fuzz::entries_below(folder);
  }
  orvelant::MemoryConsole console(folder, scene.typed);
  const int status = orvelant::run(console);
  fuzz::check_run_end(status, console, scene, folder);
  return 0;
}
