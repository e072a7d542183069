#pragma once
// The batch program as a function of its arguments and streams, so that
// whole runs can be tested in-process.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace orvelant::batch {

enum class Format { Text, Csv, Json };

struct BatchOptions {
  Format format = Format::Text;
  std::string output;  // empty: standard output
  int jobs = 0;        // 0: the number of cores
  bool quiet = false;
  bool profile = false;  // profile-likelihood limits by refits
  bool compare = false;  // rank the rival models instead of the file's report
  std::string svg_dir;   // empty: no figures
  bool log_x = false;    // figures with X1 on a logarithmic axis
  std::size_t rivals = 2;  // with --compare, the rivals a figure draws besides the file's own model
  std::vector<std::string> operands;
};

// Exit statuses.
inline constexpr int kAllFitted = 0;
inline constexpr int kSomeRefused = 1;
inline constexpr int kUsageError = 2;

struct BatchStreams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool err_is_terminal = false;
};

// Parses the arguments (without the program name) and runs; returns the exit status.
int batch_main(const std::vector<std::string>& args, BatchStreams streams);

// Runs with options already parsed.
int run_batch(const BatchOptions& options, BatchStreams streams);

}  // namespace orvelant::batch
