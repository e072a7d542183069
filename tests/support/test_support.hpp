#pragma once
// Shared pieces of the tests: a scratch folder and whole runs in memory.

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "io/console.hpp"

namespace orvelant::testing {

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file of the folder with exactly these bytes.
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;
  int paused_seconds = 0;
};

// Runs the whole program in dir with the typed lines as console input.
RunResult run_dialogue(const std::filesystem::path& dir, std::vector<std::string> input);

// The path of dir as the reader shows it, replaced by <DIR>; the separator
// the reader puts after it becomes "/" on every platform.
std::string with_dir_placeholder(std::string text, const std::filesystem::path& dir);

std::string read_file(const std::filesystem::path& p);

// Start-up output up to and including the model list (check block, banner,
// model list and expression help), built from the documented lines.
std::string startup_text();

}  // namespace orvelant::testing
