// The whole dialogue on arbitrary keyboard input, one typed line per input
// line, against a folder of a few data files made once. Every run must end
// with an exit status, whatever is typed.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "console/run_flow.hpp"
#include "fuzz_support.hpp"
#include "io/console.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& data_folder() {
  static const fs::path dir = [] {
    fs::path d = orvelant::fuzz::scratch_dir() / "dialogue";
    fs::create_directories(d);
    using orvelant::fuzz::write_file;
    write_file(d / "mm1.dat",
               "1  ! MICHAELIS-MENTEN\n0.1, 200\t! INITIAL\n0.001, 1\t! LOWER\n1, 10000\t! UPPER\n"
               "0.02 76\n0.06 97\n0.11 123\n0.22 159\n0.56 191\n1.10 207\n\nfree text after the rows\n");
    write_file(d / "hill2.dat", "2\n1.0 100 1.0\n0.01 1 -3\n10 1000 3\n0 5\n0.5 40\n1 60\n2 80\n4 90\n");
    write_file(d / "ncomp4.dat",
               "4\n100.0, 100.0, 100.0\t! INITIAL\n0.10, 0.10, 0.10\t!LOWER\n1.0E3, 1.0E3, 1.0E3\t!UPPER\n"
               "50 0 0.032\n100 0 0.055\n200 0 0.080\n50 100 0.017\n100 100 0.028\n200 100 0.045\n");
    write_file(d / "model7.dat", "7\n1 2\n0 0\n9 9\n1 1\n");
    write_file(d / "comment.dat", "1\n1 2\n0 0\n9 9\n1 1\n! a comment line inside the rows\n");
    write_file(d / "norows.dat", "1\n1 2\n0 0\n9 9\n");
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::deque<std::string> lines;
  for (std::string& line : orvelant::fuzz::split_lines(std::string_view(reinterpret_cast<const char*>(data), size))) {
    // Typed names stay inside the folder: no path leads to other files.
    for (char& c : line) {
      if (c == '/' || c == '\\') c = '_';
    }
    lines.push_back(std::move(line));
  }
  orvelant::MemoryConsole console(data_folder(), std::move(lines));
  const int status = orvelant::run(console);
  if (status < 0 || status > 2) __builtin_trap();
  return 0;
}
