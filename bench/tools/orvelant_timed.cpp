// The interactive program for timing as a whole process: the same run on the
// real console, except that the pause after the banner is skipped and the
// typed answers come from a file: orvelant_timed ANSWERS.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "console/run_flow.hpp"
#include "io/console.hpp"

namespace {

class UnpausedConsole final : public orvelant::Console {
 public:
  std::optional<std::string> read_line() override { return console_.read_line(); }
  void write(std::string_view text) override { console_.write(text); }
  void error(std::string_view text) override { console_.error(text); }
  void pause_seconds(int) override { std::fflush(stdout); }
  std::filesystem::path current_directory() override { return console_.current_directory(); }

 private:
  orvelant::StdConsole console_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::freopen(argv[1], "r", stdin) == nullptr) {
    std::fprintf(stderr, "usage: orvelant_timed ANSWERS\n");
    return 2;
  }
  UnpausedConsole console;
  return orvelant::run(console);
}
