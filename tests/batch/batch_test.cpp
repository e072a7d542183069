// orvelant-batch as a user runs it: arguments in, results, error lines and
// the exit status out; the text report against the interactive screen, CSV
// and JSON against the text, and the same bytes for every -j.

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_run.hpp"
#include "batch/batch_support.hpp"
#include "support/child_process.hpp"
#include "support/test_support.hpp"

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;

// The three roots come from macros set by the build. The examples are part of the source tree,
// while the other two folders may be absent, which the code below allows for: a missing folder
// gives an empty list or a skipped test.
const fs::path kExamples = fs::path(ORVELANT_SOURCE_DIR) / "examples";
const fs::path kTranscripts = fs::path(ORVELANT_TRANSCRIPTS_DIR);
const fs::path kMends = fs::path(ORVELANT_MENDS_DIR);

// A missing folder gives an empty list, so a caller must check the count itself. The list is
// sorted because directory iteration has no defined order. The extension test is case-sensitive,
// so X.DAT would not be taken.
std::vector<fs::path> data_files_under(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::exists(folder)) return files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file() && e.path().extension() == ".dat") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Every shipped example and every data file of the reference runs, each alone
// in a folder: the interactive screen's report stretch is the batch text.
TEST(BatchText, EqualsTheInteractiveReportOfEveryFile) {
  std::vector<fs::path> files = data_files_under(kExamples);
  const std::vector<fs::path> more = data_files_under(kTranscripts);
  files.insert(files.end(), more.begin(), more.end());
  // Guards against a wrong path: with no files found the loop would not run and the test would
  // pass without comparing a thing.
  ASSERT_GE(files.size(), 6u);
  int compared = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    TempDir dir;
    dir.write(file.filename().string(), read_file(file));
    const RunResult screen = run_dialogue(dir.path(), {"1", "", "Y", ""});
    const std::string stretch = report_stretch(screen.out);
    const std::string path = (dir.path() / file.filename()).string();
    const BatchRunResult b = run_batch_args({path});
    if (stretch.empty()) {
      // The interactive run went back to the listing: the batch refuses the file.
      EXPECT_EQ(b.status, 1);
      // rfind with position 0 can match only at the very start, so this is a starts-with test. It
      // shows both the header line and the start of the refusal.
      EXPECT_EQ(b.out.rfind("==> " + path + " <==\nrefused: ", 0), 0u) << b.out;
      continue;
    }
    if (b.out.find("infinite or not a number") != std::string::npos) {
      // The batch names what the interactive run only shows by its NaN figures.
      EXPECT_NE(stretch.find("NaN"), std::string::npos);
      EXPECT_EQ(b.status, 1);
      continue;
    }
    ++compared;
    // The shared stretch; after it only the warnings block, if any, and the empty line.
    const std::string head = "==> " + path + " <==\n" + stretch;
    // substr cuts its count to what is there, so an output shorter than head fails the comparison
    // and does not throw.
    EXPECT_EQ(b.out.substr(0, head.size()), head);
    // substr throws when its start lies past the end. The min turns a too short output into an
    // empty rest, which then fails the check below.
    std::string rest = b.out.substr(std::min(head.size(), b.out.size()));
    // A fit that ended without converging is followed by the polished one.
    if (rest.rfind("\n Polished fit: ", 0) == 0) rest = rest.substr(std::min(rest.find("\n\n", 1) + 1, rest.size()));
    EXPECT_TRUE(rest == "\n" || (rest.rfind("\n Warnings:\n", 0) == 0 && rest.ends_with("\n\n"))) << rest;
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(b.err, "");
  }
  // Refused files and those with NaN figures leave the loop before the count, so this makes sure
  // that enough files went through the full comparison.
  EXPECT_GE(compared, 6);
}

// The checked run of the error analysis in small units: the batch text holds
// the same stretch as the checked screen.
TEST(BatchText, ErrorAnalysisInSmallUnitsAsTheCheckedRun) {
  fs::path folder = kMends / "error-analysis-small-units";
  // The checked run is looked for in two places, the first one found being used. With neither
  // present the test is skipped, not failed.
  if (!fs::exists(folder)) folder = kTranscripts / "error-analysis-small-units";
  if (!fs::exists(folder)) GTEST_SKIP() << "checked runs not beside the project: " << folder;
  const std::string stretch = report_stretch(read_file(folder / "expected-stdout.txt"));
  // Pins one known figure before the comparison. An empty or wrongly cut stretch would otherwise
  // reduce the check at the end to the header line.
  ASSERT_NE(stretch.find("P(1) = 0.641204E-07 +/- 0.827980E-08"), std::string::npos) << stretch;
  TempDir dir;
  dir.write("molar_treated.dat", read_file(folder / "molar_treated.dat"));
  const std::string path = (dir.path() / "molar_treated.dat").string();
  const BatchRunResult b = run_batch_args({path});
  const std::string head = "==> " + path + " <==\n" + stretch;
  EXPECT_EQ(b.out.substr(0, head.size()), head);
}

// The numbers of a printed report line, each with the half-unit of its last digit.
struct Printed {
  double value;
  // Half of one step in the last printed digit: the furthest a correctly rounded value can lie
  // from the printed one.
  double half_unit;
};

// The pattern demands a decimal point, so whole numbers such as the 1 in "P(1)" are passed over.
// The exponent may be marked E or D, as Fortran writes it. For 0.641204E-07 the mantissa has 6
// decimals and the exponent is -7, so the half unit is 0.5 * 10^-13.
std::vector<Printed> printed_numbers(const std::string& line) {
  static const std::regex number(R"((-?\d*\.\d+)(?:([ED])([+-]\d+))?)");
  std::vector<Printed> v;
  for (std::sregex_iterator it(line.begin(), line.end(), number), end; it != end; ++it) {
    const std::string mantissa = (*it)[1];
    const int decimals = static_cast<int>(mantissa.size() - mantissa.find('.') - 1);
    // An unmatched exponent group is an empty string, on which stoi would throw, so a plain number
    // takes exponent 0.
    const int exponent = (*it)[3].matched ? std::stoi((*it)[3]) : 0;
    v.push_back({std::stod(mantissa) * std::pow(10.0, exponent), 0.5 * std::pow(10.0, exponent - decimals)});
  }
  return v;
}

// The line feed in front ties the match to a line start, so the first line of the text is never
// found. The result has no line feed. If no such line exists it is empty, and the callers then see
// no printed numbers and stop at their size check.
std::string line_starting(const std::string& text, const std::string& start) {
  const auto pos = text.find("\n" + start);
  if (pos == std::string::npos) return "";
  // On a last line without a line feed find gives npos. The count is then huge and substr cuts it
  // at the end of the text.
  return text.substr(pos + 1, text.find('\n', pos + 1) - pos - 1);
}

void expect_agrees(double value, const Printed& p, const std::string& what) {
  // The bound is the half unit, widened by a billionth for values that lie on a rounding tie and
  // by a tiny absolute term that keeps it above zero. Against a printed 0.641204E-07, 6.4120449e-8
  // passes and 6.4120451e-8 fails. A NaN fails, since no comparison with it holds.
  EXPECT_LE(std::fabs(value - p.value), p.half_unit * (1 + 1e-9) + 1e-300) << what << ": " << value;
}

TEST(BatchCsvJson, AgreeWithTheTextReportToThePrintedDigits) {
  const std::string folder = kExamples.string();
  // The three formats are made from the same folder argument, so the n-th text block, CSV row and
  // JSON entry must describe the same file. The loop below pairs them by position and checks the
  // names.
  const BatchRunResult text = run_batch_args({folder});
  const BatchRunResult csv = run_batch_args({"-f", "csv", folder});
  const BatchRunResult json = run_batch_args({"--format", "json", folder});
  ASSERT_EQ(text.status, 0);
  ASSERT_EQ(csv.status, 0);
  ASSERT_EQ(json.status, 0);

  const auto rows = read_csv(csv.out);
  const nlohmann::json doc = nlohmann::json::parse(json.out);
  // One header row and eight files, against eight JSON entries. These counts and the 46 columns
  // change with the examples folder or the CSV layout.
  ASSERT_EQ(rows.size(), 9u);
  ASSERT_EQ(doc.size(), 8u);
  const std::vector<std::string>& header = rows[0];
  ASSERT_EQ(header.size(), 46u);
  // A name missing from the header gives header.size(), one past the last cell, so ask only for
  // columns that exist.
  auto col = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };

  std::vector<std::string> blocks;
  // Cuts the report at the header lines. The separator is searched with its line feed, so an arrow
  // inside a line starts no block, and next + 1 leaves that feed with the block before it. The
  // last block runs to the end of the text, and npos then ends the loop.
  for (std::size_t pos = text.out.find("==> "); pos != std::string::npos;) {
    const std::size_t next = text.out.find("\n==> ", pos);
    blocks.push_back(text.out.substr(pos, next == std::string::npos ? std::string::npos : next + 1 - pos));
    pos = next == std::string::npos ? next : next + 1;
  }
  ASSERT_EQ(blocks.size(), 8u);

  for (std::size_t f = 0; f < blocks.size(); ++f) {
    const std::string& block = blocks[f];
    // Row 0 of the CSV is the header, so file f stands in row f + 1, while the JSON array has no
    // such offset.
    const std::vector<std::string>& row = rows[f + 1];
    const nlohmann::json& obj = doc[f];
    SCOPED_TRACE(row[0]);
    ASSERT_EQ(row.size(), header.size());
    EXPECT_EQ(block.rfind("==> " + row[0] + " <==\n", 0), 0u);
    EXPECT_EQ(obj["file"], row[0]);
    EXPECT_EQ(row[col("status")], "fitted");
    EXPECT_EQ(row[col("ending")], "converged");
    EXPECT_EQ(obj["fit"]["ending"], "converged");
    const int np = std::stoi(row[col("parameters")]);
    EXPECT_EQ(obj["parameters"].size(), static_cast<std::size_t>(np));

    const std::vector<std::pair<std::string, std::string>> stats{{"   R-squared:", "r_squared"},
                                                                 {"   Standard error:", "std_error"},
                                                                 {"   Sum of squares:", "ssr"},
                                                                 {"   Corrected AIC:", "aicc"}};
    // Each label must find exactly one number. A missing label gives an empty line and no numbers,
    // and so fails here before printed[0] is read.
    for (const auto& [label, name] : stats) {
      const auto printed = printed_numbers(line_starting(block, label));
      ASSERT_EQ(printed.size(), 1u) << label;
      expect_agrees(std::stod(row[col(name)]), printed[0], "csv " + name);
      expect_agrees(obj["statistics"][name].get<double>(), printed[0], "json " + name);
    }
    for (int k = 1; k <= np; ++k) {
      const std::string p = "p" + std::to_string(k);
      // "P(k) = value +/- error  [low, high]"; the first number is k itself.
      const auto printed = printed_numbers(line_starting(block, "   P(" + std::to_string(k) + ") ="));
      // The index in "P(k)" has no decimal point and is not counted. The four numbers are the
      // value, its error and the two limits, in the order of the fields list below.
      ASSERT_EQ(printed.size(), 4u);
      const nlohmann::json& pj = obj["parameters"][static_cast<std::size_t>(k - 1)];
      const std::vector<std::pair<std::string, std::string>> fields{
          {p, "value"}, {p + "_se", "std_error"}, {p + "_lo", "lo95"}, {p + "_hi", "hi95"}};
      for (std::size_t i = 0; i < 4; ++i) {
        expect_agrees(std::stod(row[col(fields[i].first)]), printed[i], "csv " + fields[i].first);
        expect_agrees(pj[fields[i].second].get<double>(), printed[i], "json " + fields[i].second);
      }
    }
    // The CSV has four parameter columns whatever the model is. A two-parameter model must leave
    // p3 and p4 empty, not fill them with zeros.
    for (int k = np + 1; k <= 4; ++k) EXPECT_EQ(row[col("p" + std::to_string(k))], "");

    // The comparison table, row by row.
    const auto& jrows = obj["rows"];
    ASSERT_EQ(jrows.size(), static_cast<std::size_t>(std::stoi(row[col("rows")])));
    // "Residual\n" is 9 characters long, so the stream starts at the first row under the table's
    // heading. The lines are then taken in step with the JSON rows.
    std::istringstream lines(block.substr(block.find("Residual\n") + 9));
    for (const auto& jr : jrows) {
      std::string line;
      std::getline(lines, line);
      const auto printed = printed_numbers(line);
      // A printed line gives four numbers with a decimal point, read in the order x1, observed,
      // calculated, residual. Stopping on any other count keeps the indexes below in range.
      ASSERT_EQ(printed.size(), 4u) << line;
      expect_agrees(jr["x1"].get<double>(), printed[0], "x1");
      expect_agrees(jr["observed"].get<double>(), printed[1], "observed");
      expect_agrees(jr["calculated"].get<double>(), printed[2], "calculated");
      expect_agrees(jr["residual"].get<double>(), printed[3], "residual");
    }
    EXPECT_EQ(obj["program"]["name"], "orvelant-batch");
  }
}

// Numbers in CSV read back to the same double: 17 significant digits.
TEST(BatchCsv, NumbersReadBackExactly) {
  const BatchRunResult csv = run_batch_args({"-f", "csv", (kExamples / "treated_enzyme_model1.dat").string()});
  const BatchRunResult json = run_batch_args({"-f", "json", (kExamples / "treated_enzyme_model1.dat").string()});
  const auto rows = read_csv(csv.out);
  const nlohmann::json doc = nlohmann::json::parse(json.out);
  ASSERT_EQ(rows.size(), 2u);
  // The JSON value is the double itself; the CSV text must read back to it.
  EXPECT_EQ(std::stod(rows[1][7]), doc[0]["statistics"]["ssr"].get<double>());
  EXPECT_EQ(std::stod(rows[1][12]), doc[0]["parameters"][0]["value"].get<double>());
}

// A folder of generated files of all six models, a few of them refused.
class GeneratedFolder {
 public:
  // Writes 54 files that can be fitted, nine for each model, then four that are refused for
  // different reasons, and a folder named like a data file. The job test counts on these numbers.
  GeneratedFolder() {
    // One list for each model, looked up by model - 1. Its length is the number of parameters: two
    // for model 1, three for models 2 to 5 and four for model 6.
    const std::vector<std::vector<double>> params{{0.5, 4.0},        {2.0, 100.0, 2.0}, {0.8, 45.0, 2.0},
                                                  {2.0, 100.0, 5.0}, {1.5, 80.0, 4.0},  {2.0, 100.0, 3.0, 7.0}};
    const std::vector<double> s{0.25, 0.5, 1, 2, 4, 8};
    const std::vector<double> inh{0, 3, 6};
    for (int f = 0; f < 54; ++f) {
      // The models take turns: f = 0 gives model 1, f = 5 gives model 6 and f = 6 gives model 1
      // again. Neighbouring files therefore differ in model.
      const int model = f % 6 + 1;
      std::vector<double> x1, x2;
      for (double level : inh) {
        for (double v : s) {
          // The factor makes the data of each file different, so that results swapped between
          // files would show: 0.25 stays 0.25 in file 0 and becomes 0.3825 in file 53. Six values
          // at three levels give 18 rows.
          x1.push_back(v * (1 + 0.01 * f));
          x2.push_back(level);
        }
      }
      char name[32];
      // The two-digit number makes the order by name the same as the order by number. The names
      // starting with r sort after all of these.
      std::snprintf(name, sizeof name, "g%02d_model%d.dat", f, model);
      dir_.write(name, generated_data_file(model, params[static_cast<std::size_t>(model - 1)], x1, x2, 0.03,
                                           static_cast<unsigned>(f)));
    }
    dir_.write("r1_empty.dat", "");
    dir_.write("r2_model9.dat", "9\n1 2\n0 0\n10 10\n1 2\n");
    dir_.write("r3_text.dat", "1\n0.5 4\n0.01 0.1\n10 100\nabc 2\n1 3\n2 3\n");
    dir_.write("r4_one_row.dat", "1\n0.5 4\n0.01 0.1\n10 100\n1 2\n");
    fs::create_directory(dir_.path() / "r5_folder.dat");
  }
  std::string path() const { return dir_.path().string(); }

 private:
  TempDir dir_;
};

TEST(BatchJobs, OneAndEightJobsGiveTheSameBytes) {
  // One folder serves both runs of a pair. The paths are part of the output, so two folders would
  // give different bytes even from equal fits.
  GeneratedFolder folder;
  for (const std::string format : {"text", "csv", "json"}) {
    SCOPED_TRACE(format);
    const BatchRunResult one = run_batch_args({"-f", format, "-j", "1", folder.path()});
    const BatchRunResult eight = run_batch_args({"-f", format, "-j", "8", folder.path()});
    // The four refused files make the whole run end with 1, though the other 54 are fitted.
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.out, eight.out);
    EXPECT_EQ(one.err, eight.err);
    if (format == "csv") {
      const auto rows = read_csv(one.out);
      ASSERT_EQ(rows.size(), 1u + 54u + 4u);  // the folder entry is no regular file: not listed
      int refused = 0;
      // Column 5 is the status. The comparison binds tighter than +=, so each refused row adds 1.
      for (std::size_t i = 1; i < rows.size(); ++i) refused += rows[i][5] == "refused";
      EXPECT_EQ(refused, 4);
    }
  }
}

struct RefusalCase {
  std::string what;
  std::string content;  // empty name: no file at all
  // The wording must match exactly: it is compared whole in the text report, on the error stream,
  // in the last CSV cell and in the JSON message.
  std::string reason;
};

TEST(BatchRefusals, EachProblemIsNamedTheSameInEveryFormat) {
  const std::string rows = "0.02 76\n0.06 97\n0.11 123\n0.22 159\n";
  const std::string head = "1\n0.1 200\n0.001 1\n1 10000\n";
  // For incomplete rows the expected number follows from how rows are read: there are as many as
  // data lines, and a row short of values goes on into the next line and drops what is left there.
  // Nine two-column lines for model 3, which needs three values, use two lines a row: four rows
  // take eight lines, and row 5 finds the file at its end.
  const std::vector<RefusalCase> cases{
      {"empty", "", "the file is empty"},
      {"blank lines", "\n\n  \n", "it holds only blank lines"},
      {"model number", "7\n0.1 200\n0.001 1\n1 10000\n" + rows, "the model number 7 is not 1 to 6"},
      {"model zero", "0\n0.1 200\n0.001 1\n1 10000\n" + rows, "the model number 0 is not 1 to 6"},
      {"text for a number", head + "0.02 abc\n", "line 5 holds \"0.02 abc\" where a number belongs"},
      {"text in line 1", "one\n", "line 1 holds \"one\" where a number belongs"},
      {"lone CRs", "1\r0.1 200\r0.001 1\r1 10000\r0.02 76\r",
       "line 1 holds \"1\\r0.1 200\\r0.001 1\\r1 10000\\r0.02 76\\r\" where a number belongs (its line ends are "
       "lone CRs: save it with LF or CRLF line ends)"},
      {"estimates count", "1\n0.1 200 3\n0.001 1\n1 10000\n" + rows,
       "line 2 holds 3 estimates where the model has 2 parameters"},
      {"no rows", head, "it has no data rows"},
      {"too few rows", "2\n1 100 1\n0.01 1 0.1\n10 1000 10\n0.5 40\n1 60\n",
       "it has 2 data rows, fewer than the model's 3 parameters"},
      {"infinite value", head + "0.02 1e999\n0.06 97\n0.11 123\n",
       "data row 1 holds a value that is infinite or not a number"},
      {"infinite estimate", "1\n1e999 200\n0.001 1\n1 10000\n" + rows,
       "an initial estimate on line 2 is infinite or not a number"},
      {"estimates counted as values", "1\n0.1,200,3\n0.001 1\n1 10000\n" + rows,
       "line 2 holds 3 estimates where the model has 2 parameters"},
      {"crossed bounds", "1\n0.1 200\n0.001 1000\n1 10\n" + rows,
       "the lower bound of P2 on line 3 is above its upper bound on line 4"},
      // Rows that the file ends in before their values are all there.
      {"row split over two lines", head + "0.02\n76\n0.06 97\n0.11 123\n0.22 159\n",
       "the file ends before data row 5 is complete"},
      {"missing last rate", head + rows + "0.56\n", "the file ends before data row 5 is complete"},
      {"empty cell", head + "0.02,76\n0.06,\n0.11,123\n0.22,159\n", "the file ends before data row 4 is complete"},
      {"two columns for model 3", std::string("3\n1 100 1\n0.01 1 0.1\n10 1000 10\n") +
       "0.5 40\n1 60\n2 70\n0.5 30\n1 50\n2 60\n0.5 20\n1 40\n2 50\n",
       "the file ends before data row 5 is complete"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The file is written in every case, so empty content means a file of zero bytes, not a
    // missing one. Missing files are tested separately below.
    dir.write("bad.dat", c.content);
    const std::string path = (dir.path() / "bad.dat").string();
    const BatchRunResult text = run_batch_args({path});
    EXPECT_EQ(text.status, 1);
    // Compared whole, so a refused file may add nothing but the header, the reason and one empty
    // line.
    EXPECT_EQ(text.out, "==> " + path + " <==\nrefused: " + c.reason + "\n\n");
    EXPECT_EQ(text.err, "orvelant-batch: " + path + ": " + c.reason + "\n");
    const auto csv = read_csv(run_batch_args({"-f", "csv", path}).out);
    ASSERT_EQ(csv.size(), 2u);
    EXPECT_EQ(csv[1][5], "refused");
    // The reason is in the last column, which back() finds whatever the number of columns.
    EXPECT_EQ(csv[1].back(), c.reason);
    const nlohmann::json j = nlohmann::json::parse(run_batch_args({"-f", "json", path}).out);
    EXPECT_EQ(j[0]["message"], c.reason);
    EXPECT_EQ(j[0]["status"], "refused");
  }
}

TEST(BatchRefusals, MissingFilesFoldersAndEmptyFolders) {
  TempDir dir;
  fs::create_directory(dir.path() / "sub.dat");
  fs::create_directory(dir.path() / "empty");
  const std::string missing = (dir.path() / "missing.dat").string();
  const std::string folder_file = (dir.path() / "sub.dat").string();
  const std::string empty = (dir.path() / "empty").string();
  const BatchRunResult r = run_batch_args({"-f", "csv", missing, empty});
  EXPECT_EQ(r.status, 1);
  // The error lines follow the order of the arguments, and the first problem does not keep the
  // second argument from being looked at.
  EXPECT_EQ(r.err, "orvelant-batch: " + missing + ": the file does not exist\norvelant-batch: " + empty +
                       ": the folder holds no *.dat files\n");
  // A folder named like a data file, given by its name, is a folder: its own *.dat files.
  const BatchRunResult f = run_batch_args({folder_file});
  EXPECT_EQ(f.err, "orvelant-batch: " + folder_file + ": the folder holds no *.dat files\n");
}

TEST(BatchNames, ControlCharactersAreShownEscapedOnTheErrorStreamAndInTextHeaders) {
#ifdef _WIN32
  GTEST_SKIP() << "no line feeds in Windows names";
#else
  TempDir dir;
  // A name made to forge a second error line.
  const std::string forged = "x.dat: fine\norvelant-batch: y.dat";
  dir.write(forged, "1\n0.1 200\n0.001 1\n1 10000\n0.02 oops\n");
  dir.write("ok\tname.dat", read_file(kExamples / "hill_model2.dat"));
  const std::string base = dir.path().string() + "/";
  const BatchRunResult r = run_batch_args({"-q", base + forged, base + "ok\tname.dat", base + "gone\r.dat"});
  EXPECT_EQ(r.status, 1);
  // The file that fits has no line here. In the other two names the line feed and the carriage
  // return are written as a backslash and a letter, so that each error stays on one line.
  EXPECT_EQ(r.err, "orvelant-batch: " + base + "x.dat: fine\\norvelant-batch: y.dat: line 5 holds \"0.02 oops\" where a number belongs\n"
                   "orvelant-batch: " + base + "gone\\r.dat: the file does not exist\n");
  EXPECT_NE(r.out.find("==> " + base + "x.dat: fine\\norvelant-batch: y.dat <==\n"), std::string::npos);
  EXPECT_NE(r.out.find("==> " + base + "ok\\tname.dat <==\n"), std::string::npos);
  // CSV and JSON quote the name by their own rules: kept as it is.
  const auto csv = read_csv(run_batch_args({"-q", "-f", "csv", base + forged}).out);
  ASSERT_EQ(csv.size(), 2u);
  // The parsed cell must give the real name back, line feed included, so that a reader of the CSV
  // can open the file with it.
  EXPECT_EQ(csv[1][0], base + forged);
  const BatchRunResult bad_output = run_batch_args({"-q", "-o", base + "no\nfolder/out.txt", base + forged});
  EXPECT_EQ(bad_output.status, 2);
  // The first line feed on the error stream must be the one before the help hint. A raw one from
  // the folder's name would come earlier and fail this.
  EXPECT_EQ(bad_output.err.find('\n'), bad_output.err.find("\nRun with --help"));
#endif
}

TEST(BatchReading, EstimatesWrittenWithCommasAndNoBlanksAreCountedAsValues) {
  TempDir dir;
  dir.write("blanks.dat", "1\n0.1 200\n0.001 1\n1 10000\n0.02 76\n0.06 97\n0.11 123\n0.22 159\n");
  dir.write("commas.dat", "1\n0.1,200\n0.001,1\n1,10000\n0.02,76\n0.06,97\n0.11,123\n0.22,159\n");
  const auto blanks = read_csv(run_batch_args({"-q", "-f", "csv", (dir.path() / "blanks.dat").string()}).out);
  const BatchRunResult commas = run_batch_args({"-q", "-f", "csv", (dir.path() / "commas.dat").string()});
  EXPECT_EQ(commas.status, 0) << commas.err;
  const auto rows = read_csv(commas.out);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(blanks.size(), 2u);
  // The same fit, cell for cell, but for the name.
  EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 1, rows[1].end()),
            std::vector<std::string>(blanks[1].begin() + 1, blanks[1].end()));
}

TEST(BatchReading, EqualBoundsHoldAParameterWithNoStandardErrorOrLimits) {
  TempDir dir;
  // Km held at 0.1: Vmax alone is fitted, so its value is the least-squares
  // slope of y on s/(0.1 + s), worked out here independently.
  const std::vector<double> s{0.02, 0.06, 0.11, 0.22, 0.56, 1.10}, y{76, 97, 123, 159, 191, 207};
  double sxy = 0, sxx = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double x = s[i] / (0.1 + s[i]);
    // With Km fixed the model is a line through the origin, y = Vmax * x, whose least-squares
    // slope is the sum of x*y over the sum of x*x. The first row has x = 0.02 / 0.12, about 0.167.
    sxy += x * y[i];
    sxx += x * x;
  }
  // The estimate for P1, 0.3, lies outside its bounds, which are both 0.1. The result must still
  // be exactly 0.1, so the bounds win over the estimate.
  dir.write("held.dat", "1\n0.3 200\n0.1 1\n0.1 10000\n0.02 76\n0.06 97\n0.11 123\n0.22 159\n0.56 191\n1.10 207\n");
  const std::string path = (dir.path() / "held.dat").string();
  const auto csv = read_csv(run_batch_args({"-q", "-f", "csv", path}).out);
  ASSERT_EQ(csv.size(), 2u);
  const auto& h = csv[0];
  auto cell = [&](const std::string& name) {
    return csv[1][static_cast<std::size_t>(std::find(h.begin(), h.end(), name) - h.begin())];
  };
  EXPECT_EQ(cell("status"), "fitted");
  EXPECT_EQ(std::stod(cell("p1")), 0.1);
  EXPECT_EQ(cell("p1_se"), "nan");
  EXPECT_EQ(cell("p1_lo"), "nan");
  EXPECT_EQ(cell("p1_hi"), "nan");
  EXPECT_NEAR(std::stod(cell("p2")), sxy / sxx, 1e-6 * sxy / sxx);
  EXPECT_NE(cell("warnings").find("P1 is held at 0.1 by equal bounds: it has no standard error or limits"),
            std::string::npos);
}

TEST(BatchReading, ADataLineWithMoreNumbersThanTheModelReadsIsNamed) {
  TempDir dir;
  dir.write("comma.dat", "1\n0.1 200\n0.001 1\n1 10000\n0,02 76\n0.06 97\n0,11 123\n0.22 159\n0.56 191\n1.10 207\n");
  // The text after the exclamation mark must not count as further values, or this file would get
  // the warning too.
  dir.write("fine.dat", "1\n0.1 200\n0.001 1\n1 10000\n0.02 76 ! a comment\n0.06 97\n0.11 123\n0.22 159\n");
  const auto csv = read_csv(run_batch_args({"-q", "-f", "csv", (dir.path() / "comma.dat").string(),
                                            (dir.path() / "fine.dat").string()})
                                .out);
  ASSERT_EQ(csv.size(), 3u);
  // The warnings stand in the last column but one, before the message that a refused file fills.
  const std::size_t warnings = csv[0].size() - 2;
  EXPECT_NE(csv[1][warnings].find("line 5 holds 3 numbers where the model reads 2: the rest are passed over (a "
                                  "decimal comma?); so do 1 more data lines"),
            std::string::npos)
      << csv[1][warnings];
  EXPECT_EQ(csv[2][warnings].find("numbers where the model reads"), std::string::npos) << csv[2][warnings];
}

TEST(BatchReading, AFolderSaysWhatItLeftOutOrThatItCannotBeRead) {
#ifdef _WIN32
  GTEST_SKIP() << "no line feeds in Windows names";
#else
  TempDir dir;
  dir.write("a.dat", read_file(kExamples / "hill_model2.dat"));
  dir.write("line\nfeed.dat", read_file(kExamples / "hill_model2.dat"));
  const BatchRunResult r = run_batch_args({"-q", "-f", "csv", dir.path().string()});
  // The run ends with 1 although a.dat is fitted: a file left out of the listing counts as a
  // problem, so a script cannot miss it.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "orvelant-batch: " + dir.path().string() +
                       ": 1 *.dat file was left out: a name holding a line end cannot be listed\n");
  EXPECT_EQ(read_csv(r.out).size(), 3u);  // the header, the note and a.dat
  // Permission bits do not stop root, so the closed folder has to be read by a child process under
  // another user. Without such a user the test ends here, with its first half checked.
  const std::optional<int> nobody = unprivileged_user();
  if (!nobody) return;
  TempDir closed;
  fs::permissions(closed.path(), fs::perms::none);
  ChildOptions options;
  options.user = *nobody;
  const auto child = run_child(batch_program(), {"-q", closed.path().string()}, options);
  ASSERT_TRUE(child.has_value());
  EXPECT_EQ(child->status, 1);
  EXPECT_EQ(child->err, "orvelant-batch: " + closed.path().string() + ": the folder cannot be read: Permission denied\n");
#endif
}

TEST(BatchInput, AByteOrderMarkAtTheStartIsSkipped) {
  const std::string data = read_file(kExamples / "treated_enzyme_model1.dat");
  const BatchRunResult plain = run_batch_args({"-f", "csv", "-"}, data);
  const BatchRunResult marked = run_batch_args({"-f", "csv", "-"}, "\xEF\xBB\xBF" + data);
  EXPECT_EQ(marked.status, 0);
  EXPECT_EQ(marked.err, "");
  EXPECT_EQ(marked.out, plain.out);
  // Only at the start: anywhere else it is text where a number belongs.
  const BatchRunResult inside = run_batch_args({"-f", "csv", "-"}, "1\n\xEF\xBB\xBF" + data.substr(2));
  EXPECT_EQ(inside.status, 1);
}

TEST(BatchInput, StandardInputIsOneDataFile) {
  const std::string data = read_file(kExamples / "treated_enzyme_model1.dat");
  const BatchRunResult r = run_batch_args({"-f", "csv", "-"}, data);
  EXPECT_EQ(r.status, 0);
  const auto rows = read_csv(r.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][0], "-");
  EXPECT_EQ(rows[1][5], "fitted");
  // The first argument uses up standard input, so the second has nothing left to read. It gets an
  // error of its own while the first is still fitted, as the single error line shows.
  const BatchRunResult twice = run_batch_args({"-f", "csv", "-", "-"}, data);
  EXPECT_EQ(twice.status, 1);
  EXPECT_EQ(twice.err, "orvelant-batch: -: standard input was already read\n");
}

// Both patterns must match their whole stream, so an empty pattern demands that nothing was
// written there. In these patterns a dot does not match a line feed, hence the (.|\n)* around the
// help text.
struct UsageCase {
  std::vector<std::string> args;
  int status;
  std::string out_regex;
  std::string err_regex;
};

TEST(BatchUsage, HelpVersionAndUsageErrors) {
  const std::vector<UsageCase> cases{
      {{"--help"}, 0, "(.|\n)*Usage: orvelant-batch(.|\n)*--format(.|\n)*--jobs(.|\n)*", ""},
      {{"--version"}, 0, "orvelant-batch 1\\.0\\.0\n", ""},
      {{}, 2, "", "orvelant-batch: no FILE, FOLDER or - given\nRun with --help for more information\\.\n"},
      {{"--bogus", "x.dat"}, 2, "", "orvelant-batch: .*--bogus.*\nRun with --help for more information\\.\n"},
      {{"-f", "xml", "x.dat"}, 2, "", "orvelant-batch: .*xml.*\nRun with --help for more information\\.\n"},
      {{"-j", "0", "x.dat"}, 2, "", "orvelant-batch: .*\nRun with --help for more information\\.\n"},
      {{"-j", "many", "x.dat"}, 2, "", "orvelant-batch: .*\nRun with --help for more information\\.\n"},
  };
  for (const UsageCase& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const BatchRunResult r = run_batch_args(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(std::regex_match(r.out, std::regex(c.out_regex))) << r.out;
    EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err_regex))) << r.err;
  }
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(BatchOutputFile, AppearsWholeAndLeavesNothingElse) {
  TempDir dir;
  const fs::path target = dir.path() / "results.csv";
  // An existing file stands in the way on purpose: it must be replaced whole, with nothing of the
  // old contents left.
  dir.write("results.csv", "old contents\n");
  const BatchRunResult r = run_batch_args({"-f", "csv", "-o", target.string(), kExamples.string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // Checks that no temporary file stays behind beside the result.
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"results.csv"});
  EXPECT_EQ(read_file(target), run_batch_args({"-f", "csv", kExamples.string()}).out);
}

TEST(BatchOutputFile, ThatCannotBeWrittenIsAUsageErrorAndWritesNothing) {
  TempDir dir;
  const fs::path target = dir.path() / "no such folder" / "results.csv";
  const BatchRunResult r = run_batch_args({"-o", target.string(), kExamples.string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // The system's reason follows.
  EXPECT_EQ(r.err.rfind("orvelant-batch: the output file " + target.string() + " cannot be created", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("\nRun with --help for more information.\n"), std::string::npos);
  // The missing folder must not be created on the way to the error either.
  EXPECT_TRUE(names_in(dir.path()).empty());
  fs::create_directory(dir.path() / "folder");
  // An existing folder as the target is a usage error too, with status 2 and not 1, which stands
  // for problems with the data files.
  EXPECT_EQ(run_batch_args({"-o", (dir.path() / "folder").string(), kExamples.string()}).status, 2);
}

TEST(BatchOutputFile, RefusedFilesStillGiveAWholeFile) {
  TempDir dir;
  dir.write("bad.dat", "x\n");
  const fs::path target = dir.path() / "out.json";
  const BatchRunResult r =
      run_batch_args({"-f", "json", "-o", target.string(), (dir.path() / "bad.dat").string(), kExamples.string()});
  EXPECT_EQ(r.status, 1);
  const nlohmann::json j = nlohmann::json::parse(read_file(target));
  // The refused file has an entry of its own beside the eight examples.
  EXPECT_EQ(j.size(), 9u);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"bad.dat", "out.json"}));
}

}  // namespace
}  // namespace orvelant::testing

namespace orvelant::testing {
namespace {

TEST(BatchProgress, OnATerminalUpdatedInPlaceAndClearedUnlessQuiet) {
  const std::string a = (kExamples / "hill_model2.dat").string();
  const std::string b = (kExamples / "treated_enzyme_model1.dat").string();
  // Progress is wiped by going back to the line start, writing 60 blanks over it and going back
  // again, so the next text starts in the first column.
  const std::string clear = "\r" + std::string(60, ' ') + "\r";
  auto run = [](const std::vector<std::string>& args) {
    std::istringstream in;
    std::ostringstream out, err;
    // Called in this process, not as a child, so that the last field can say the error stream is a
    // terminal while its text is caught in a string.
    batch::batch_main(args, {in, out, err, true});
    return err.str();
  };
  // One job fixes the order of the counts. The progress line is cleared before the error line,
  // which would otherwise run on behind it, and drawn again by the next count. After the last file
  // it is cleared for good.
  EXPECT_EQ(run({"-j", "1", a, "/no/such.dat", b}), "\r1/3 files, 0 refused" + clear +
                                                        "orvelant-batch: /no/such.dat: the file does not exist\n" +
                                                        "\r2/3 files, 1 refused\r3/3 files, 1 refused" + clear);
  EXPECT_EQ(run({"-q", a, b}), "");
  // One file: nothing to count.
  EXPECT_EQ(run({a}), "");
}

}  // namespace
}  // namespace orvelant::testing

namespace orvelant::testing {
namespace {

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // The search goes on one character after each hit, so overlapping hits count as well.
  for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// With --compare the figure is the verdict's: its best model solid, and
// dashed the best two of the other ranked candidates by default, every one
// with --rivals all, none with --rivals 0; the file's own model wherever it
// ranks. The ranks are read from the comparison's own CSV.
TEST(BatchCompareFigure, DrawsTheBestRivalsAndTheFilesOwnModel) {
  struct Case {
    const char* file;
    std::vector<std::string> extra;
    // Counts the file's own model too. In the last case --rivals 0 asks for none, yet one is drawn
    // because model 3 is not the verdict.
    std::size_t drawn;  // dashed models
  };
  const std::vector<Case> cases{
      {"mixed_model6", {}, 2},
      {"mixed_model6", {"--rivals", "all"}, 3},
      {"mixed_model6", {"--rivals", "0"}, 0},
      {"competitive_model3", {"--rivals", "0"}, 1},  // the verdict is model 6: 3 is the file's own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + (c.extra.empty() ? "" : c.extra.back()));
    TempDir dir;
    const std::string file = (kExamples / (std::string(c.file) + ".dat")).string();
    std::vector<std::string> args{"-q", "--compare", "-f", "csv", "--svg", dir.path().string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back(file);
    const BatchRunResult csv = run_batch_args(args);
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::string svg = read_file(dir.path() / (std::string(c.file) + ".svg"));
    const auto rows = read_csv(csv.out);
    ASSERT_EQ(rows.size(), 5u);
    const std::string verdict = rows[1][column(rows[0], "verdict")];
    EXPECT_NE(svg.find(">Verdict: " + verdict + "</text>"), std::string::npos) << verdict;
    // Candidates other than the verdict's one model, by their delta_aicc.
    ASSERT_EQ(verdict.rfind("model ", 0), 0u) << verdict;
    std::vector<std::pair<double, std::size_t>> others;
    std::string best;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      if (rows[i][1] == verdict.substr(6)) {
        best = rows[i][1];
        continue;
      }
      // Pairs sort by their first member, so the smallest delta_aicc comes first and equal ones
      // keep the order of the CSV rows.
      others.emplace_back(std::stod(rows[i][8]), i);
    }
    ASSERT_FALSE(best.empty());
    EXPECT_NE(svg.find("class=\"solid-model\">model " + best + " "), std::string::npos);
    std::sort(others.begin(), others.end());
    std::size_t named = 0;
    for (std::size_t r = 0; r < others.size(); ++r) {
      const auto& row = rows[others[r].second];
      const bool own = row[3] == "1";
      // A model is expected when its rank is below the count or when it is the file's own. In the
      // last case that works because model 3 ranks first among the others: at any other rank two
      // models would be expected, and the count of named ones would not be 1.
      const bool drawn = r < c.drawn || own;
      // The space after the number ends it, so that model 1 could not match a longer number.
      const std::string label = ">model " + row[1] + " ";
      EXPECT_EQ(svg.find(label) != std::string::npos, drawn) << label;
      if (own) EXPECT_NE(svg.find(", the file&apos;s model</text>"), std::string::npos);
      named += drawn;
    }
    EXPECT_EQ(named, c.drawn);
    // The solid model's line and one per dashed model.
    EXPECT_EQ(occurrences(svg, "\u0394AICc = "), 1 + c.drawn);
    if (others.size() > c.drawn) {
      // With three other candidates, two drawn leave "1 more model" and none drawn leaves "3 more
      // models". When all are drawn the note is not looked for.
      const std::size_t left = others.size() - c.drawn;
      EXPECT_NE(svg.find(">\u2026 and " + std::to_string(left) + (left == 1 ? " more model" : " more models") +
                         " not drawn</text>"),
                std::string::npos);
    }
  }
}

TEST(BatchCompareFigure, RivalsTakesACountOrAll) {
  // A negative number, a word, an empty value and a count that is too large. The message must name
  // the option, so that the user knows which argument was wrong.
  for (const std::string bad : {"-1", "two", "", "100"}) {
    const BatchRunResult r = run_batch_args({"--compare", "--rivals", bad, (kExamples / "hill_model2.dat").string()});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("--rivals"), std::string::npos) << bad << ": " << r.err;
  }
}

}  // namespace
}  // namespace orvelant::testing

namespace orvelant::testing {
namespace {

// A file name that is not UTF-8 still gives a JSON document (found by fuzzing:
// the library refused to write the name and the run ended).
TEST(BatchJson, AFileNameThatIsNotUtf8StillGivesADocument) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names are UTF-16: every name converts";
#endif
  TempDir dir;
  // The byte E9 would begin a sequence of three, but FF cannot continue it and is not valid
  // anywhere in UTF-8. Both are therefore bad on their own, and the document shows two replacement
  // characters, EF BF BD each.
  const std::string name = std::string("caf\xe9\xff") + ".dat";
  dir.write(name, read_file(kExamples / "treated_enzyme_model1.dat"));
  const std::string path = (dir.path() / name).string();
  // Run with and without --compare, so that the name is checked in both kinds of JSON document.
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"--compare"}}) {
    std::vector<std::string> args{"-f", "json"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(path);
    const BatchRunResult r = run_batch_args(args);
    EXPECT_EQ(r.status, 0);
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_NE(j[0]["file"].get<std::string>().find("caf\xef\xbf\xbd\xef\xbf\xbd.dat"), std::string::npos);
  }
}

}  // namespace
}  // namespace orvelant::testing
