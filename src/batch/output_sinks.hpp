#pragma once
// Where a run's bytes go besides the figures: the results (standard output,
// or a file that appears whole or not at all) and the progress line on the
// error stream, which the run's messages interrupt.

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/whole_file.hpp"

namespace orvelant::batch {

class ResultOutput {
 public:
  // An empty path: standard output.
  ResultOutput(const std::string& path, std::ostream& standard_output);

  // The reason when the file cannot be started.
  std::optional<std::string> open();
  std::ostream& stream();
  // Puts the file in place (or flushes standard output); the reason when it cannot.
  std::optional<std::string> finish();

 private:
  std::optional<WholeFile> file_;
  std::ostream& standard_output_;
};

// Why the results may not go to output: it is one of the run's data files,
// or one of the figures it may write. The files themselves are compared
// (device and inode, or the system's file identity), not their names; for
// files yet to be made, their folders and names. nullopt when it is neither.
std::optional<std::string> output_clash(const std::filesystem::path& output, const std::vector<std::string>& inputs,
                                        const std::vector<std::filesystem::path>& figures);

// "\r3/10 files, 1 refused" on a terminal, cleared before any message and at the end.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, bool shown, std::size_t total) : err_(err), shown_(shown), total_(total) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // One message line on the error stream.
  void say(std::string_view line);
  // One more file done.
  void advance(bool refused);
  void finish();

 private:
  void clear();

  std::ostream& err_;
  bool shown_;
  std::size_t total_;
  std::size_t done_ = 0;
  std::size_t refused_ = 0;
};

}  // namespace orvelant::batch
