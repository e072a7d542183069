#pragma once
// A table's data set fitted on the same reader-free path as a data file's
// rows: a record made from the rows, the estimates and the bounds.

#include <optional>
#include <string>

#include "data/self_start.hpp"
#include "record/run_record.hpp"

namespace orvelant::batch {

// The record a data file of these rows, estimates and bounds would give,
// its buffers as long as the rows need.
RunRecord record_from_rows(int modelno, const RateRows& rows, const StartBox& box, const std::string& name);

// The sum of squares and parameters a silent fit of the rows from the box
// reaches; nullopt when it fails. The self-starting rule's trial fit.
std::optional<TrialResult> trial_fit(int modelno, const RateRows& rows, const StartBox& box);

}  // namespace orvelant::batch
