#pragma once
// Weighted fits and fits that share parameters across data sets: the
// data files read as data sets, the options --global, --share, --fix and
// --weight applied to them, the joint fit and the test of sharing, as a
// value the writers render.

#include <optional>
#include <string>
#include <vector>

#include "batch/config.hpp"
#include "batch/worker.hpp"
#include "batch/general_result.hpp"

namespace orvelant::batch {

// Whether the configuration asks for a general fit rather than the ordinary one.
bool wants_general(const BatchConfig& config);

// The results of the run: one for a global fit, one per file otherwise; or
// a usage error's text (exit status 2) when an option does not fit the data.
struct GeneralRun {
  std::vector<GeneralResult> results;
  std::optional<std::string> usage_error;
};

GeneralRun run_general(const BatchConfig& config, const JobList& jobs);

}  // namespace orvelant::batch
