#pragma once
// The batch program's options, parsed once into a configuration that the
// run builds its worker and its writer from.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <variant>
#include <vector>

#include "batch/figure_input.hpp"
#include "batch/result_writer.hpp"

namespace orvelant::batch {

struct BatchConfig {
  Format format = Format::Text;
  std::string output;  // empty: standard output
  int jobs = 0;        // 0: the number of cores
  bool quiet = false;
  bool profile = false;  // profile-likelihood limits by refits
  bool compare = false;  // rank the rival models instead of the file's report
  std::string svg_dir;   // empty: no figures
  bool log_x = false;    // figures with X1 on a logarithmic axis
  std::size_t rivals = kDefaultRivals;  // with --compare, the other models a figure draws
  std::string record;                   // empty: no record of the run written
  bool global = false;                  // the files are the data sets of one fit
  std::string share;                    // with --global, the shared parameters: P1,P3 or names
  std::vector<std::string> fix;         // NAME=VALUE, held at the value
  std::string weight = "none";          // none, y, y2, sd or sd:COLUMN
  std::vector<std::string> arguments;   // as given, for the run's record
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

// The configuration the arguments (without the program name) ask for; or,
// when they ask for help or the version or are not usable, the exit status
// after the help, the version or the usage message has been written.
std::variant<BatchConfig, int> parse_arguments(const std::vector<std::string>& args, BatchStreams streams);

}  // namespace orvelant::batch
