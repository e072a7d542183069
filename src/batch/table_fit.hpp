#pragma once
// A table's data set fitted on the same path as a data file's rows: a
// record made from the rows, the estimates and the bounds; the self-starting
// rule where the user gave none, and the units rule.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch_fit.hpp"
#include "batch/compare.hpp"
#include "batch/config.hpp"
#include "data/self_start.hpp"
#include "record/run_record.hpp"

namespace orvelant::batch {

// One group of a table, as read.
struct TableGroupJob {
  std::vector<std::pair<std::string, std::string>> group;  // --by columns and values
  std::vector<double> s, i, v;                             // i empty without an inhibitor
  std::vector<long> left_out;                              // lines of rows left out
};

// The record a data file of these rows, estimates and bounds would give,
// its buffers as long as the rows need.
RunRecord record_from_rows(int modelno, const RateRows& rows, const StartBox& box, const std::string& name);

// The sum of squares and parameters a silent fit of the rows from the box
// reaches; nullopt when it fails. The self-starting rule's trial fit.
std::optional<TrialResult> trial_fit(int modelno, const RateRows& rows, const StartBox& box);

// A group fitted with the model and the table options' estimates and bounds.
FileOutcome fit_table_group(const std::string& name, const TableGroupJob& job, int modelno,
                            const TableConfig& tables, bool want_text);

// The candidates of the group's columns (models 1 and 2 without an
// inhibitor, 3 to 6 with one), each self-started, ranked and tested; the
// first of them (model 1 or 3) stands as the group's own fit, which is own.
Comparison compare_table_group(const FileOutcome& own, const TableGroupJob& job, const TableConfig& tables);

// The model a group's own fit takes: --model, or with --compare the first candidate.
int table_model(const TableGroupJob& job, const TableConfig& tables);

}  // namespace orvelant::batch
