// orvelant-batch --compare as a whole run: the three formats read back and
// held against the comparison itself, refusals, and the same bytes for any
// number of jobs.

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_run.hpp"
#include "batch/compare.hpp"
#include "batch/polish.hpp"
#include "batch/result_text.hpp"
#include "batch/result_writer.hpp"
#include "compare_fixture.hpp"
#include "fit/fit_observer.hpp"
#include "support/test_support.hpp"

namespace orvelant::testing::compare {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(ORVELANT_SOURCE_DIR) / "examples";

struct BatchRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Calls batch_main inside the test process with string streams in place of the standard ones, so
// standard input reads as empty. Keeping out and err apart lets the tests demand that results and
// refusals go to the right stream.
BatchRun run_batch_args(std::vector<std::string> args) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  BatchRun r;
  r.status = batch::batch_main(args, {in, out, err, false});
  r.out = out.str();
  r.err = err.str();
  return r;
}

// The shipped examples and an empty file, in a folder of their own.
class CompareRun : public ::testing::Test {
 protected:
  // Runs anew before each test of this fixture. It copies the examples into the folder and fits
  // and compares the same text directly, so the tests hold the program's output against doubles
  // that have not passed through a writer or a job queue.
  void SetUp() override {
    for (const auto& entry : fs::directory_iterator(kExamples)) {
      if (entry.path().extension() != ".dat") continue;
      const std::string name = entry.path().filename().string();
      const std::string text = read_file(entry.path());
      dir_.write(name, text);
      // The key is the path inside the test's folder, since the runs are given that folder and
      // name the files by it. The comparison itself was made under the bare file name, so its own
      // name does not match the key.
      expected_[(dir_.path() / name).string()] = batch::compare_models(read_and_fit(name, text));
    }
    // The empty file has no entry in expected_. It makes a run over the folder end with
    // kSomeRefused and adds one refused item to the output beside the compared ones.
    dir_.write("empty.dat", "");
  }

  std::string folder() const { return dir_.path().string(); }
  std::string empty_file() const { return (dir_.path() / "empty.dat").string(); }

  TempDir dir_;
  std::map<std::string, batch::Comparison> expected_;  // by the name the output gives
};

// RFC 4180 records: quoted fields may hold commas, quotes and line ends.
std::vector<std::vector<std::string>> read_csv(const std::string& text) {
  // A field is collected character by character, with quoted saying whether commas and line ends
  // belong to it. The cell "a,""b""" in its outer quotes comes back as a,"b" with the comma kept
  // and the doubled quotes halved. A line feed without a carriage return is taken as field text,
  // so output with bare line feeds does not split into records and fails the check at the end.
  // Empty text gives no records.
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // The doubled quote has to be tested before the single one, otherwise its first half would
      // close the field. Skipping the second half with ++i keeps it from being read as a closing
      // quote.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      record.push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      record.push_back(field);
      records.push_back(record);
      record.clear();
      field.clear();
      ++i;
    } else {
      field += c;
    }
  }
  // A CRLF clears both the field and the record, so anything left here was not closed by one. The
  // leftover is reported but not added to the records.
  EXPECT_TRUE(field.empty() && record.empty()) << "the last record has no CRLF";
  return records;
}

// The whole cell must be a number: "1.5x" stops before the end and an empty cell has no digits,
// and both fail the test. The failure does not stop the test, so a value is still returned, 0 for
// the empty cell. from_chars does not depend on the locale.
double number(const std::string& cell) {
  if (cell == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (cell == "inf") return std::numeric_limits<double>::infinity();
  double v = 0.0;
  const auto r = std::from_chars(cell.data(), cell.data() + cell.size(), v);
  EXPECT_TRUE(r.ec == std::errc() && r.ptr == cell.data() + cell.size()) << "not a number: " << cell;
  return v;
}

// The same double, NaN included.
void expect_same(const std::string& cell, double v) {
  // NaN is unequal to itself, so EXPECT_EQ on the doubles would fail even for a right cell, and
  // the text is compared instead. Other values must match exactly, without a tolerance, which
  // holds only if the writer prints enough digits to read the same double back.
  if (std::isnan(v)) {
    EXPECT_EQ(cell, "nan");
  } else {
    EXPECT_EQ(number(cell), v) << cell;
  }
}

// The tests address cells by position, so a column added or moved here means changing the numbers
// below as well: 10 to 14 hold the F test, 15 to 22 the parameters in pairs with their standard
// errors, 23 the ranked flag, 24 the warnings, 25 the verdict and 26 its remarks.
const std::vector<std::string> kColumns{"file",  "candidate", "candidate_name", "own",    "k",     "ending",
                                        "ssr",   "aicc",      "delta_aicc",     "weight", "f",     "df1",
                                        "df2",   "p_value",   "approximate",    "p1",     "p1_se", "p2",
                                        "p2_se", "p3",        "p3_se",          "p4",     "p4_se", "ranked",
                                        "warnings", "verdict", "verdict_remarks"};
constexpr std::size_t kVerdictColumn = 25;

// A candidate's warnings cell: its fit's warnings joined as the CSV joins them.
std::string joined_warnings(const batch::CandidateFit& c) {
  std::string s;
  for (const std::string& w : c.warnings) s += (s.empty() ? "" : "; ") + w;
  return s;
}

TEST_F(CompareRun, CsvHasOneRowPerCandidateHoldingTheComparisonsDoubles) {
  const BatchRun r = run_batch_args({"--compare", "-f", "csv", "-q", folder(), empty_file()});
  EXPECT_EQ(r.status, batch::kSomeRefused);
  const std::string refusal = "orvelant-batch: " + empty_file() + ": the file is empty\n";
  // The same file is reached through the folder and as an operand, and it is not merged into one.
  // The exact match also shows that -q leaves the refusals in place and that nothing else is
  // written to err.
  EXPECT_EQ(r.err, refusal + refusal);
  const auto records = read_csv(r.out);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0], kColumns);

  // Rows are grouped by the file cell and keep their order within a file, which the comparison by
  // index below needs. Looking up a missing name creates an empty group, so a file absent from the
  // output fails at the size check.
  std::map<std::string, std::vector<std::vector<std::string>>> by_file;
  for (std::size_t i = 1; i < records.size(); ++i) {
    // Checked before the row is stored, because the cells are later indexed without a further
    // check.
    ASSERT_EQ(records[i].size(), kColumns.size()) << i;
    by_file[records[i][0]].push_back(records[i]);
  }
  // The folder's empty.dat and the operand after it: two refusals.
  ASSERT_EQ(by_file[empty_file()].size(), 2u);
  for (const auto& row : by_file[empty_file()]) {
    for (std::size_t col = 1; col < kColumns.size(); ++col) {
      if (col != kVerdictColumn) {
        EXPECT_EQ(row[col], "") << kColumns[col];
      }
    }
    EXPECT_EQ(row[kVerdictColumn], "refused: the file is empty");
  }

  for (const auto& [name, cmp] : expected_) {
    SCOPED_TRACE(name);
    const auto& rows = by_file[name];
    ASSERT_EQ(rows.size(), cmp.candidates.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto& row = rows[i];
      const batch::CandidateFit& c = cmp.candidates[i];
      SCOPED_TRACE("candidate " + row[1]);
      EXPECT_EQ(row[1], std::to_string(c.model));
      EXPECT_EQ(row[3], c.model == cmp.own_model ? "1" : "0");
      EXPECT_EQ(row[4], std::to_string(c.k));
      expect_same(row[6], c.result.stats.ssr);
      expect_same(row[7], c.result.stats.aicc);
      expect_same(row[8], c.delta_aicc);
      expect_same(row[9], c.weight);
      // Models 2 and 6 are the larger ones of their pairs, 1 with 2 and 3, 4 and 5 with 6. A test
      // stands on the row of its simpler model, so the larger model's row leaves these five cells
      // empty.
      const bool larger = c.model == 2 || c.model == 6;
      if (larger) {
        for (std::size_t col = 10; col <= 14; ++col) EXPECT_EQ(row[col], "") << kColumns[col];
      } else {
        const batch::NestedTest& t = *cmp.test_of(c.model);
        expect_same(row[10], t.f);
        EXPECT_EQ(row[11], "1");
        // df2 is the number of rows less the parameters of the larger model, three for model 2 and
        // four for model 6. With 20 rows, models 3 to 5 have 16.
        EXPECT_EQ(row[12], std::to_string(cmp.rows - (c.model == 1 ? 3 : 4)));
        expect_same(row[13], t.p_value);
        // Models 3 and 5 are the mixed model with one inhibition constant gone to infinity, a
        // point on the edge of its range, where the F distribution holds only approximately. Model
        // 4 has the two constants equal, a point inside the range, so its test is not marked.
        EXPECT_EQ(row[14], c.model == 3 || c.model == 5 ? "1" : "0");
      }
      for (int k = 0; k < 4; ++k) {
        // A value and its standard error stand side by side: the fourth parameter, k = 3, is in
        // columns 21 and 22. Models with fewer parameters leave their last pairs empty, so the
        // width of a row stays the same.
        const auto col = static_cast<std::size_t>(15 + 2 * k);
        if (k < c.k) {
          expect_same(row[col], c.result.fit.params[static_cast<std::size_t>(k)]);
          expect_same(row[col + 1], c.result.errors.separ[static_cast<std::size_t>(k)]);
        } else {
          EXPECT_EQ(row[col], "");
          EXPECT_EQ(row[col + 1], "");
        }
      }
      EXPECT_EQ(row[23], c.ranked ? "1" : "0");
      EXPECT_EQ(row[24], joined_warnings(c));
      // The verdict belongs to the file but is repeated on the row of each candidate.
      EXPECT_EQ(row[kVerdictColumn], cmp.verdict.text);
    }
  }
}

TEST_F(CompareRun, JsonHasAnObjectPerFileWithCandidatesTestsAndVerdict) {
  const BatchRun r = run_batch_args({"--compare", "-f", "json", "-q", folder()});
  EXPECT_EQ(r.status, batch::kSomeRefused);
  const auto doc = nlohmann::json::parse(r.out);
  ASSERT_TRUE(doc.is_array());
  // One more than the comparisons, for the empty file, which gets an object of its own.
  ASSERT_EQ(doc.size(), expected_.size() + 1);
  for (const auto& file : doc) {
    const std::string name = file.at("file");
    SCOPED_TRACE(name);
    EXPECT_EQ(file.at("program").at("name"), "orvelant-batch");
    if (name == empty_file()) {
      EXPECT_EQ(file.at("status"), "refused");
      EXPECT_EQ(file.at("message"), "the file is empty");
      EXPECT_FALSE(file.contains("candidates"));
      // A refused file has no comparison to look up: expected_.at would throw for its name.
      continue;
    }
    const batch::Comparison& cmp = expected_.at(name);
    EXPECT_EQ(file.at("status"), "compared");
    EXPECT_EQ(file.at("own_model"), cmp.own_model);
    EXPECT_EQ(file.at("rows"), cmp.rows);
    const auto& candidates = file.at("candidates");
    ASSERT_EQ(candidates.size(), cmp.candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const auto& j = candidates[i];
      const batch::CandidateFit& c = cmp.candidates[i];
      EXPECT_EQ(j.at("model"), c.model);
      EXPECT_EQ(j.at("own"), c.own);
      EXPECT_EQ(j.at("initial_estimates").get<std::vector<double>>(), c.pinit);
      EXPECT_EQ(j.at("ssr").get<double>(), c.result.stats.ssr);
      EXPECT_EQ(j.at("aicc").get<double>(), c.result.stats.aicc);
      EXPECT_EQ(j.at("weight").get<double>(), c.weight);
      EXPECT_EQ(j.at("ending"), batch::reported_ending(c.result));
      ASSERT_EQ(j.at("parameters").size(), static_cast<std::size_t>(c.k));
      for (std::size_t k = 0; k < static_cast<std::size_t>(c.k); ++k) {
        EXPECT_EQ(j.at("parameters")[k].at("value").get<double>(), c.result.fit.params[k]);
      }
      EXPECT_EQ(j.at("warnings").get<std::vector<std::string>>(), c.warnings);
    }
    const auto& tests = file.at("tests");
    ASSERT_EQ(tests.size(), cmp.tests.size());
    for (std::size_t i = 0; i < tests.size(); ++i) {
      EXPECT_EQ(tests[i].at("simpler"), cmp.tests[i].simpler);
      EXPECT_EQ(tests[i].at("larger"), cmp.tests[i].larger);
      EXPECT_EQ(tests[i].at("approximate"), cmp.tests[i].approximate);
      // Reading a JSON null as a double throws, so this also requires that the examples' tests
      // have a p-value. The writer gives null where there is none, as the troubled comparison
      // below shows.
      EXPECT_EQ(tests[i].at("p_value").get<double>(), cmp.tests[i].p_value);
    }
    EXPECT_EQ(file.at("verdict").at("text"), cmp.verdict.text);
    EXPECT_EQ(file.at("verdict").at("best"), *cmp.verdict.best);
    EXPECT_EQ(file.at("verdict").at("tied").get<std::vector<int>>(), cmp.verdict.tied);
    EXPECT_EQ(file.at("verdict").at("remarks").get<std::vector<std::string>>(), cmp.verdict.remarks);
  }
}

// The text table's cells, from the line of the candidate.
std::vector<std::string> words(const std::string& line) {
  // Splits at runs of blanks, so the padding of the columns does not matter. A model name has
  // blanks of its own and must be cut off before the line is passed in.
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

TEST_F(CompareRun, TextShowsTheTableToSixDigitsAndTheVerdictPerFile) {
  const BatchRun r = run_batch_args({"--compare", "-q", folder()});
  EXPECT_EQ(r.status, batch::kSomeRefused);
  EXPECT_NE(r.out.find("==> " + empty_file() + " <==\nrefused: the file is empty\n\n"), std::string::npos);
  for (const auto& [name, cmp] : expected_) {
    SCOPED_TRACE(name);
    const auto start = r.out.find("==> " + name + " <==\n");
    ASSERT_NE(start, std::string::npos);
    // The block runs to the heading of the next file, or to the end of the output for the last
    // one. The end + 1 keeps the line feed of the block's last line, which the searches for whole
    // lines need.
    const auto end = r.out.find("\n\n==> ", start);
    const std::string block = r.out.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
    EXPECT_NE(block.find("\nVerdict: " + cmp.verdict.text + "\n"), std::string::npos);
    for (const batch::CandidateFit& c : cmp.candidates) {
      // "   3  COMPETITIVE INHIBITION MODEL  own  3  ssr  aicc  delta  weight  ending"
      const std::string head = "\n" + std::string(3, ' ') + std::to_string(c.model) + "  " + batch::model_name(c.model);
      // The head starts with a line feed, so it matches only at the start of a line. That is also
      // why the search for the line's end below begins at at + 1: at itself is the line feed
      // before the line.
      const auto at = block.find(head);
      ASSERT_NE(at, std::string::npos) << c.model;
      const auto line_end = block.find('\n', at + 1);
      const std::vector<std::string> w = words(block.substr(at + head.size(), line_end - at - head.size()));
      // The word "own" is present only on the line of the file's own model and shifts the cells
      // after it by one, hence the running index i. The exact count also catches a column added to
      // the table.
      ASSERT_EQ(w.size(), c.own ? 7u : 6u);
      std::size_t i = 0;
      if (c.own) {
        EXPECT_EQ(w[i++], "own");
      }
      EXPECT_EQ(w[i++], std::to_string(c.k));
      // Rounding to six significant digits changes a value by at most 5e-6 of itself, the worst
      // case being a number that starts with 1.00000. An SSR of 1320.989301 shown as 1320.99 is
      // off by 0.0007, where 0.0066 is allowed.
      EXPECT_NEAR(number(w[i++]), c.result.stats.ssr, 5e-6 * std::abs(c.result.stats.ssr));
      EXPECT_NEAR(number(w[i++]), c.result.stats.aicc, 5e-6 * std::abs(c.result.stats.aicc));
      // Four significant digits give 5e-4. The best candidate's delta is 0, and the floor of
      // 1e-300 keeps the tolerance above zero while still requiring what is in effect a printed 0.
      EXPECT_NEAR(number(w[i++]), c.delta_aicc, 5e-4 * std::max(1e-300, c.delta_aicc));
      EXPECT_NEAR(number(w[i++]), c.weight, 5e-4 * c.weight);
      EXPECT_EQ(w[i++], batch::reported_ending(c.result));
    }
  }
}

TEST_F(CompareRun, TheOutputIsTheSameForAnyNumberOfJobs) {
  for (const char* format : {"text", "csv", "json"}) {
    SCOPED_TRACE(format);
    // The folder is named twice with a refused file between, so the files repeat and refusals fall
    // in the middle of the work. With eight jobs files may finish in another order, and the output
    // must still come in the order of one job.
    const BatchRun one = run_batch_args({"--compare", "-f", format, "-j", "1", folder(), empty_file(), folder()});
    const BatchRun eight = run_batch_args({"--compare", "-f", format, "-j", "8", folder(), empty_file(), folder()});
    EXPECT_EQ(one.out, eight.out);
    EXPECT_EQ(one.err, eight.err);
    EXPECT_EQ(one.status, eight.status);
  }
}

TEST_F(CompareRun, FittedFilesAloneExitWithSuccessAndTheOutputFileIsWhole) {
  const fs::path target = dir_.path() / "ranking.csv";
  // The single file is named instead of the folder, which keeps the empty file out and lets the
  // status be kAllFitted. With -o the standard output must stay empty.
  const BatchRun r = run_batch_args(
      {"--compare", "-f", "csv", "-o", target.string(), (dir_.path() / "uncompetitive_model5.dat").string()});
  EXPECT_EQ(r.status, batch::kAllFitted) << r.err;
  EXPECT_EQ(r.out, "");
  const auto records = read_csv(read_file(target));
  // The header and the four candidates, models 3 to 6.
  ASSERT_EQ(records.size(), 5u);
  for (std::size_t i = 1; i < records.size(); ++i) EXPECT_EQ(records[i][kVerdictColumn], "model 5");
}

TEST(CompareReadme, TheWorkedExampleIsWhatTheProgramPrints) {
  const std::string readme = read_file(fs::path(ORVELANT_SOURCE_DIR) / "README.md");
  // The command is searched with its indent and its line feed, so the text that follows starts at
  // the first line of output.
  const auto shown = readme_output(readme, "    $ build/orvelant-batch --compare examples/uncompetitive_model5.dat\n");
  ASSERT_TRUE(shown.has_value());
  // The name is the relative one that the README's command gives, while the file is opened through
  // the source folder, so the test does not depend on the directory it runs in.
  const batch::DataSource source{"examples/uncompetitive_model5.dat", (kExamples / "uncompetitive_model5.dat").string(),
                                 std::nullopt};
  batch::FileResult result{batch::fit_source(source, false), std::nullopt};
  result.comparison = batch::compare_models(result.outcome);
  const std::string printed = batch::make_text_writer({true})->render(result);
  // The match is exact, empty lines at the end included. A change to the text format or to a digit
  // of this fit therefore needs the README's example changed with it.
  EXPECT_EQ(*shown, printed);
}

// A comparison with what the shipped examples never show: a candidate not
// ranked, a larger model short of its minimum in an exact pair, an
// unconverged candidate and a candidate's warning.
batch::Comparison troubled_comparison() {
  batch::Comparison cmp;
  cmp.name = "troubled.dat";
  cmp.compared = true;
  cmp.own_model = 4;
  cmp.rows = 20;
  // The AICc of a row is 20 ln(ssr / 20) + 2k + 2k(k + 1) / (20 - k - 1). For model 4 that is
  // -13.8629 + 6 + 1.5 = -6.3629. Model 3 has a finite AICc beside its NaN sum of squares, so it
  // is the sum of squares that keeps it out of the ranking. Model 6 holds model 4 and yet has the
  // larger sum, 10.2 against 10, which marks it as short of its minimum.
  struct Fit {
    int model, k;
    double ssr, aicc;
    FitEnding ending;
  };
  // AICc of 20 rows as tests/batch/verdict_reference.R works them out.
  for (const Fit& f : {Fit{3, 3, std::numeric_limits<double>::quiet_NaN(), 1.0, FitEnding::Converged},
                       Fit{4, 3, 10.0, -6.3629436111989062, FitEnding::Converged},
                       Fit{5, 3, 30.0, 15.609302162163289, FitEnding::PassLimit},
                       Fit{6, 4, 10.2, -2.8002243986086461, FitEnding::Converged}}) {
    batch::CandidateFit c;
    c.model = f.model;
    c.k = f.k;
    c.own = f.model == 4;
    c.fitted = true;
    c.result.stats.ssr = f.ssr;
    c.result.stats.aicc = f.aicc;
    c.result.fit.ending = f.ending;
    // The vectors need k entries because the writers print a value and an error for each
    // parameter. The values themselves play no part in the verdict.
    c.result.fit.params.assign(static_cast<std::size_t>(f.k), 1.0);
    c.result.errors.separ.assign(static_cast<std::size_t>(f.k), 0.5);
    if (f.model == 6) c.warnings = {"P4 is at its upper bound"};
    cmp.candidates.push_back(c);
  }
  // Comes after the last candidate is added, since the weights and the pair tests need the whole
  // set. It fills in the tests and the verdict that the formats are checked for.
  batch::rank_and_judge(cmp);
  return cmp;
}

TEST(CompareFormats, ShowTheVerdictsRemarksTheCandidatesWarningsAndAShortFit) {
  batch::WriterOptions compare;
  compare.compare = true;
  batch::FileResult result;
  result.comparison = troubled_comparison();
  const std::vector<std::string> remarks{
      "model 3 is not ranked: its sum of squares is not finite",
      "model 5 is ranked but its fit did not converge (pass_limit)",
      "model 6 did not reach its minimum: it fits worse than model 4, which it holds"};
  ASSERT_EQ(result.comparison->verdict.remarks, remarks);
  ASSERT_EQ(result.comparison->verdict.text, "model 4");

  const std::string text = batch::make_text_writer(compare)->render(result);
  // F = ((10 - 10.2) / 1) / (10.2 / 16) = -0.2 / 0.6375 = -0.3137. A negative F has no meaningful
  // p-value in an exact pair, so the line gives the reason in its place.
  EXPECT_NE(text.find("\n   4 against 6:  F = -0.3137, df 1 and 16: model 6 did not reach its minimum (it holds model 4 "
                      "and fits worse)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nWarnings:\n   6  P4 is at its upper bound\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nVerdict: model 4\n   " + remarks[0] + "\n   " + remarks[1] + "\n   " + remarks[2] + "\n\n"),
            std::string::npos)
      << text;

  const auto rows = read_csv(batch::make_csv_writer(compare)->render(result));
  // Four rows for four candidates: render gives a file's rows without the header, so row 0 is
  // already model 3.
  ASSERT_EQ(rows.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& row = rows[i];
    ASSERT_EQ(row.size(), kColumns.size());
    SCOPED_TRACE(row[1]);
    EXPECT_EQ(row[kVerdictColumn + 1], remarks[0] + "; " + remarks[1] + "; " + remarks[2]);
    if (row[1] == "3") {
      EXPECT_EQ(row[23], "0");
      // The reason a candidate is not ranked goes into its warnings cell, although its list of
      // warnings is empty.
      EXPECT_EQ(row[24], "not ranked: its sum of squares is not finite");
    }
    if (row[1] == "4") {
      EXPECT_EQ(row[10].substr(0, 7), "-0.3137");
      EXPECT_EQ(row[13], "");  // no p where the larger model is short of its minimum
    }
    if (row[1] == "6") {
      EXPECT_EQ(row[24], "P4 is at its upper bound");
    }
  }

  const auto doc = nlohmann::json::parse(batch::make_json_writer(compare)->render(result));
  EXPECT_EQ(doc.at("verdict").at("remarks").get<std::vector<std::string>>(), remarks);
  // Model 4 stands alone: the next best, model 6, is 3.56 behind it in AICc.
  EXPECT_TRUE(doc.at("verdict").at("tied").empty());
  EXPECT_EQ(doc.at("candidates")[0].at("not_ranked"), "its sum of squares is not finite");
  EXPECT_EQ(doc.at("candidates")[3].at("warnings"), nlohmann::json::array({"P4 is at its upper bound"}));
  for (const auto& t : doc.at("tests")) {
    // Only the pair of 4 and 6 is marked. Model 5's sum of squares, 30, lies above model 6's 10.2
    // as it should, which gives that pair an ordinary F and a p-value. Model 3 has no p-value for
    // another reason, its NaN sum of squares.
    EXPECT_EQ(t.at("not_at_minimum"), t.at("simpler") == 4) << t;
    EXPECT_EQ(t.at("p_value").is_null(), t.at("simpler") == 4 || t.at("simpler") == 3) << t;
  }
}

TEST(CompareOption, IsInTheUsage) {
  const BatchRun r = run_batch_args({"--help"});
  // Asking for help counts as success although nothing was fitted, and the usage goes to the
  // standard output.
  EXPECT_EQ(r.status, batch::kAllFitted);
  EXPECT_NE(r.out.find("--compare"), std::string::npos);
}

}  // namespace
}  // namespace orvelant::testing::compare
