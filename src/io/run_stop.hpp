#pragma once
// Ways a run ends other than the end prompt. Thrown where the stop happens
// and turned into the error-stream line and the exit status by the run.

#include <string>

namespace orvelant {

struct RunStop {
  int status;
  std::string message;  // one line for the error stream, without its line end
  int line = 0;         // the data file line that held an unreadable value, 0 for other stops
  bool out_of_memory = false;  // a memory request could not be met
};

// Status of a run ended by console input that ended or a value that could not be read.
inline constexpr int kInputFailureStatus = 2;
// Status of a run whose standard output could not be written.
inline constexpr int kOutputFailureStatus = 2;

}  // namespace orvelant
