// The CSV read as a typed reader reads it: every column that holds numbers
// holds only numbers or nothing, in file rows and comparison rows alike, so
// a spreadsheet, R's read.csv with numeric column classes or pandas keep the
// column numeric. The fixtures have an open profile side and a candidate at
// a bound.

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "batch/batch_support.hpp"

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(ORVELANT_SOURCE_DIR) / "examples";
const fs::path kFixtures = fs::path(ORVELANT_SOURCE_DIR) / "tests" / "batch" / "fixtures";

// The columns that hold words; every other one holds numbers.
const std::set<std::string> kTextColumns{"file",     "model_name", "status",  "ending",         "warnings",
                                         "message",  "candidate_name", "verdict", "verdict_remarks"};

// Empty, or one number and nothing else (nan, inf and -inf are numbers to R and pandas).
bool numeric_cell(const std::string& cell) {
  if (cell.empty()) return true;
  double v = 0.0;
  const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), v);
  return ec == std::errc() && end == cell.data() + cell.size();
}

void expect_typed(const std::string& csv, std::size_t at_least_rows) {
  const auto rows = read_csv(csv);
  ASSERT_GT(rows.size(), at_least_rows);
  const std::vector<std::string>& header = rows[0];
  std::size_t numeric_columns = 0, filled = 0;
  for (std::size_t col = 0; col < header.size(); ++col) {
    if (kTextColumns.count(header[col])) continue;
    ++numeric_columns;
    for (std::size_t r = 1; r < rows.size(); ++r) {
      if (rows[r].size() == 1 && rows[r][0].empty()) continue;  // after the last line end
      ASSERT_EQ(rows[r].size(), header.size()) << r;
      EXPECT_TRUE(numeric_cell(rows[r][col])) << header[col] << " of row " << r << ": " << rows[r][col];
      filled += !rows[r][col].empty();
    }
  }
  EXPECT_GT(numeric_columns, 10u);
  EXPECT_GT(filled, 0u);
}

TEST(CsvTypes, NumericColumnsHoldOnlyNumbersOrNothing) {
  const std::string examples = kExamples.string();
  const std::string fixtures = kFixtures.string();
  const std::string open_side = (kFixtures / "km_at_lower_bound_model1.dat").string();
  {
    SCOPED_TRACE("files with --profile");
    const BatchRunResult r = run_batch_args({"-q", "-f", "csv", "--profile", examples, fixtures, "/no/such.dat"});
    expect_typed(r.out, 9);
    // The open side is there, as its own column says, and its limit cell is empty.
    const auto rows = read_csv(run_batch_args({"-q", "-f", "csv", "--profile", open_side}).out);
    EXPECT_EQ(rows[1][column(rows[0], "p1_profile_lo_open")], "1");
    EXPECT_EQ(rows[1][column(rows[0], "p1_profile_lo")], "");
  }
  {
    SCOPED_TRACE("comparisons");
    const BatchRunResult r = run_batch_args({"-q", "-f", "csv", "--compare", examples, fixtures, "/no/such.dat"});
    expect_typed(r.out, 20);
  }
}

}  // namespace
}  // namespace orvelant::testing
