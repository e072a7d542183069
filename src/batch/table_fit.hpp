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
  std::vector<double> sd;                                  // with --weight sd: the rates' standard deviations
  std::vector<long> left_out;                              // lines of rows left out
  std::vector<double> se;                                  // a rate's standard error per row, when known (plates)
  std::vector<std::string> notes;                          // what the results say of the group's source
};

// The record a data file of these rows, estimates and bounds would give,
// its buffers as long as the rows need.
RunRecord record_from_rows(int modelno, const RateRows& rows, const StartBox& box, const std::string& name);

// The sum of squares and parameters a silent fit of the rows from the box
// reaches; nullopt when it fails. The self-starting rule's trial fit.
std::optional<TrialResult> trial_fit(int modelno, const RateRows& rows, const StartBox& box);

// A group fitted with the table options' model, estimates and bounds; with
// profile, its profile limits too (found in the units the fit ran in).
FileOutcome fit_table_group(const std::string& name, const TableGroupJob& job, const TableConfig& tables,
                            bool want_text, bool profile = false);

// A data file fitted with the chosen law beyond the six or user's equation:
// its rows must have the columns the model reads. A user's equation of as
// many parameters as the file's model starts from the file's estimates and
// bounds (--start overriding them); a named law starts itself.
FileOutcome fit_source_with(const DataSource& source, const TableConfig& tables, bool want_text);

// With --compare: every model of the group's columns (X1 and X2 with an
// inhibitor, X1 alone without) self-started and fitted, then ranked. The
// outcome is the verdict's model's fit; a group no candidate fits is refused.
struct GroupComparison {
  FileOutcome outcome;
  Comparison comparison;
};
GroupComparison compare_table_group(const std::string& name, const TableGroupJob& job, const TableConfig& tables,
                                    bool want_text);

}  // namespace orvelant::batch
