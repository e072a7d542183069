#pragma once
// The batch program as a function of its arguments and streams, so that
// whole runs can be tested in-process: arguments, configuration, worker,
// writer.

#include <string>
#include <vector>

#include "batch/config.hpp"

namespace orvelant::batch {

// Parses the arguments (without the program name) and runs; returns the exit status.
int batch_main(const std::vector<std::string>& args, BatchStreams streams);

// Runs with the configuration already made.
int run_batch(const BatchConfig& config, BatchStreams streams);

}  // namespace orvelant::batch
