#pragma once
// The record of one run, so that a lab can say later exactly what gave its
// numbers: the program and its version, the command line as given, every
// input file by its size and SHA-256, the options in effect (defaults
// included), the threads and the time of the run.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/config.hpp"

namespace orvelant::batch {

struct ManifestInput {
  std::string name;  // as the results name it; "-" for standard input
  std::optional<std::uintmax_t> size;
  std::optional<std::string> sha256;  // none when the file could not be read
};

struct RunManifest {
  std::string program;
  std::string version;
  std::vector<std::string> command_line;  // the program's name, then the arguments as given
  std::vector<ManifestInput> inputs;      // in operand order, folders as their files
  BatchConfig options;
  unsigned threads = 1;
  long long time = 0;              // seconds since 1970-01-01 UTC
  bool time_from_environment = false;  // SOURCE_DATE_EPOCH
};

// The time of the run: SOURCE_DATE_EPOCH when it holds a whole number of
// seconds (the reproducible-builds convention), else the clock; the flag
// says which.
std::pair<long long, bool> run_time(const char* source_date_epoch);

// 2024-05-01T12:00:00Z.
std::string utc_text(long long seconds);

// The record as an indented JSON document; texts that are not UTF-8 have
// U+FFFD in place of their bad bytes.
std::string manifest_json(const RunManifest& m);

}  // namespace orvelant::batch
