#pragma once
// The batch program's options, parsed once into a configuration that the
// run builds its worker and its writer from.

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "batch/figure_input.hpp"
#include "batch/model_choice.hpp"
#include "batch/result_writer.hpp"
#include "plate/initial_rate.hpp"

namespace orvelant::batch {

// How tables are read and fitted.
struct TableConfig {
  bool all = false;  // --table: every operand is a table
  int model = 0;     // --model 1 to 6 (by number or name); 0: none of the six chosen
  ModelChoice choice;  // --model or --equation, the six included; for data files too
  std::optional<std::string> substrate, inhibitor, rate;
  std::vector<std::string> by;
  std::optional<char> delimiter;
  bool decimal_comma = false;
  bool wide = false;
  std::optional<std::string> sd;  // --weight sd[:COL]: the column of the rates' standard deviations
  // --start, --lower, --upper: index k for Pk+1.
  std::vector<std::optional<double>> start, lower, upper;
};

// Whether an operand names a table: --table, or a name ending in .csv or .tsv (any case).
bool is_table_operand(const std::string& operand, const TableConfig& tables);

// How plates are read: the kinetic reads and the map, the rate rule, which
// wells the fits leave out, and the per-well table.
struct PlateConfig {
  std::vector<std::string> reads;  // --reads, one file per plate
  std::string map;                 // --map
  RateOptions rate;                // --window, --rate-min-points
  double scale = 1.0;              // --scale
  RateFlags drop;                  // --drop-flagged
  std::string rates_file;          // --rates; empty: none
  bool rates_only = false;
};

struct BatchConfig {
  Format format = Format::Text;
  std::string output;  // empty: standard output
  int jobs = 0;        // 0: the number of cores
  bool quiet = false;
  bool profile = false;  // profile-likelihood limits by refits
  bool compare = false;  // rank the rival models instead of the file's report
  std::string svg_dir;   // empty: no figures
  bool no_header = false;  // CSV without its header line, for parts that are joined
  std::string files_from;  // a file naming one operand a line ("-": standard input); empty: none
  bool null_separated = false;  // the names in files_from end in NUL bytes, not line ends
  int shard = 1;                // this run is part shard of shards
  int shards = 1;
  bool log_x = false;    // figures with X1 on a logarithmic axis
  std::size_t rivals = kDefaultRivals;  // with --compare, the other models a figure draws
  std::string record;                   // empty: no record of the run written
  bool global = false;                  // the files are the data sets of one fit
  std::string share;                    // with --global, the shared parameters: P1,P3 or names
  std::vector<std::string> fix;         // NAME=VALUE, held at the value
  std::string weight = "none";          // none, y, y2, sd or sd:COLUMN
  std::string report;                   // empty: no HTML page of the run
  AssayValues assay;                    // --enzyme, --substrate, --km, --mechanism
  std::vector<const RateLaw*> compare_with;  // --compare-with: laws the comparison adds to the candidates
  std::vector<std::string> arguments;   // as given, for the run's record
  std::vector<std::string> operands;
  TableConfig tables;
  PlateConfig plates;
};

// Exit statuses.
inline constexpr int kAllFitted = 0;
inline constexpr int kSomeRefused = 1;
inline constexpr int kUsageError = 2;
// Memory ran out outside any one file's work; the run could not go on.
inline constexpr int kCannotGoOn = 3;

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
