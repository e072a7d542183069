// Every candidate of a comparison is the fit the interactive program makes
// of a file holding that candidate's model, estimates and bounds with the
// same rows: each such file is written, run through the whole dialogue, and
// its screen holds the candidate's report to the last printed digit.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/compare.hpp"
#include "batch/result_text.hpp"
#include "compare_fixture.hpp"
#include "io/format_template.hpp"
#include "report/fit_report.hpp"
#include "support/test_support.hpp"

namespace orvelant::testing::compare {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(ORVELANT_SOURCE_DIR) / "examples";

// The file's text after its four header lines.
std::string rows_of(const std::string& text) {
  std::size_t pos = 0;
  for (int line = 0; line < 4 && pos != std::string::npos; ++line) {
    pos = text.find('\n', pos);
    if (pos != std::string::npos) ++pos;
  }
  return pos == std::string::npos ? std::string() : text.substr(pos);
}

// Every digit of a list of values, NaN included.
std::string digits_of(const std::vector<double>& v) {
  std::string s;
  for (double x : v) s += batch::csv_number(x) + " ";
  return s;
}

// The report the batch fit prints for a file holding the candidate, through
// the interactive program's own printing, once that fit is found to be the
// candidate's to the last bit.
std::string report_of(const batch::CandidateFit& c, const std::string& file_text) {
  const batch::FileOutcome o = batch::fit_source({"candidate.dat", "", file_text}, true);
  EXPECT_TRUE(o.fitted) << o.message;
  EXPECT_EQ(digits_of(o.result.fit.params), digits_of(c.result.fit.params));
  EXPECT_EQ(digits_of(o.result.errors.separ), digits_of(c.result.errors.separ));
  EXPECT_EQ(digits_of(o.result.stats.ycalc), digits_of(c.result.stats.ycalc));
  EXPECT_EQ(digits_of(o.result.resid), digits_of(c.result.resid));
  return o.text;
}

std::string template_line(std::string_view tmpl, std::initializer_list<Item> items) {
  return format_template(tmpl, items);
}

// The line of the screen that starts with the text.
std::string line_starting(const std::string& screen, const std::string& start) {
  const auto pos = screen.find("\n" + start);
  if (pos == std::string::npos) return "";
  const auto end = screen.find('\n', pos + 1);
  return screen.substr(pos + 1, end - pos);
}

void expect_interactive_fits(const std::string& name, const std::string& text) {
  SCOPED_TRACE(name);
  const batch::Comparison cmp = batch::compare_models(read_and_fit(name, text));
  ASSERT_TRUE(cmp.compared) << cmp.message;
  const std::string rows = rows_of(text);
  for (const batch::CandidateFit& c : cmp.candidates) {
    SCOPED_TRACE("candidate " + std::to_string(c.model));
    ASSERT_TRUE(c.fitted) << c.message;
    TempDir dir;
    const std::string file_text = data_file(c.model, c.pinit, c.lo, c.hi, rows);
    dir.write("candidate.dat", file_text);
    // File number 1 under its listed name, confirmed; Enter ends the run.
    const RunResult r = run_dialogue(dir.path(), {"1", "", "Y", ""});
    ASSERT_EQ(r.status, 0) << r.err;

    const double ssr = c.result.stats.ssr;
    if (c.result.polish.ran) {
      // The interactive fit stopped short at a bound: the polished one is no worse.
      const std::string line = line_starting(r.out, "   Sum of squares:");
      const double interactive = std::stod(line.substr(line.find(':') + 1));
      EXPECT_LE(ssr, interactive * (1 + 1e-5));
      continue;
    }
    EXPECT_EQ(line_starting(r.out, "   Sum of squares:"), template_line("(3X,A,E12.5)", {"Sum of squares: ", ssr}));
    EXPECT_EQ(line_starting(r.out, "   Corrected AIC:"),
              template_line("(3X,A,1X,E12.5)", {"Corrected AIC: ", c.result.stats.aicc}));
    // Parameters, errors, correlations, statistics, residuals and plot alike.
    EXPECT_NE(r.out.find(report_of(c, file_text)), std::string::npos);

    // AICc = n ln(SSR/n) + 2k + 2k(k+1)/(n-k-1).
    const double n = cmp.rows;
    const double k = c.k;
    const double aicc = n * std::log(ssr / n) + 2.0 * k + 2.0 * k * (k + 1.0) / (n - k - 1.0);
    EXPECT_NEAR(c.result.stats.aicc, aicc, 1e-12 * std::max(1.0, std::abs(aicc)));
  }
}

TEST(CompareInteractive, EveryCandidateOfTheShippedExamples) {
  for (const auto& entry : fs::directory_iterator(kExamples)) {
    if (entry.path().extension() != ".dat") continue;
    expect_interactive_fits(entry.path().filename().string(), read_file(entry.path()));
  }
}

TEST(CompareInteractive, EveryCandidateOfGeneratedInhibitionData) {
  // A mixed-model file maps its second constant apart from the first.
  for (Mechanism m : {Mechanism::Competitive, Mechanism::Noncompetitive, Mechanism::Uncompetitive, Mechanism::Mixed}) {
    expect_interactive_fits("generated model " + std::to_string(static_cast<int>(m)), inhibition_file(6, m, 11));
  }
  expect_interactive_fits("generated as model 4", inhibition_file(4, Mechanism::Mixed, 12));
}

TEST(CompareInteractive, ACandidateThatStopsOnAnInsensitiveParameter) {
  // The Hill power of a negative X1 has no slope to follow.
  expect_interactive_fits(
      "negative.dat", "1\n0.1, 200\n0.001, 1\n1, 10000\n-0.02 76\n0.06 97\n0.11 123\n0.22 159\n0.56 191\n1.1 207\n");
}

}  // namespace
}  // namespace orvelant::testing::compare
