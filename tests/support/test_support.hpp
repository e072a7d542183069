#pragma once
// Shared pieces of the tests: a scratch folder, whole runs in memory, the
// data files several tests use and the dialogue's recurring screens.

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

// A model 1 data file that the reader accepts and the fit completes: the
// model number, estimates and bounds, then six rows of treated-enzyme data.
inline const std::string kModel1Head = "1\n0.1, 200\n0.001, 1\n1, 10000\n";
inline const std::string kModel1Rows = "0.02 76\n0.06 97\n0.11 123\n0.22 159\n0.56 191\n1.10 207\n";
inline std::string model1_data() { return kModel1Head + kModel1Rows; }

// The data file of the "?" help screen, model 4: the four lines before the
// data, then five curves of seven X1, X2, Y rows with comments on three.
// The screen shows the same lines.
std::vector<std::string> help_example_head();
std::vector<std::string> help_example_rows();
// The whole file: head, rows, an empty line and the appended comments.
std::string help_example_file();

// The numbered listing of the data files, through the empty line after it.
std::string listing(const std::vector<std::string>& names);
inline const std::string kNumberPrompt = "Select a file number from the list to curve-fit: ";
// The file-name prompt, with the name it takes on Enter.
std::string name_prompt(const std::string& default_name);

}  // namespace orvelant::testing
