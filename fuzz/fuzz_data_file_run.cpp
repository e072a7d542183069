// A whole run on data files the input makes: selected, confirmed, read,
// fitted and reported. Lines before the first directive are the bytes of
// "fuzz.dat"; "%r" lines write up to 1100 rows from a pattern, so that the
// 1004-row buffers and the 1005th row are in reach. Without a "%k" the first
// listed file is chosen, its name taken as offered, the model confirmed and
// the end prompt answered.

#include <cstddef>
#include <cstdint>

#include "console/run_flow.hpp"
#include "fuzz_support.hpp"
#include "io/console.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fuzz = orvelant::fuzz;
  static const std::filesystem::path folder = fuzz::scratch_dir() / "run";
  const fuzz::SceneRules rules{.leading_lines_typed = false, .max_rows = 1100};
  fuzz::Scene scene = fuzz::make_scene(std::string_view(reinterpret_cast<const char*>(data), size), folder, rules);
  if (!scene.typed_given) scene.typed = {"1", "", "y", ""};
  orvelant::MemoryConsole console(folder, scene.typed);
  const int status = orvelant::run(console);
  fuzz::check_run_end(status, console, scene, folder);
  return 0;
}
