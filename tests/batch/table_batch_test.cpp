// Tables through the batch program: each shipped example as a table with
// its estimates and bounds on the command line gives the file's own report;
// groups named in every format; the units rule; a table far past the data
// files' row limit; the usage errors.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "batch_support.hpp"
#include "io/text_file.hpp"
#include "support/test_support.hpp"

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;

// A folder of this test process's own, removed when it ends: tests that run
// side by side never write each other's files.
fs::path scratch(const std::string& name) {
  // The folder is made on the first call and shared by every test in the process, so a name used
  // twice is the same file. Tests whose checks depend on a path being absent remove it first.
  static const TempDir dir;
  return dir.path() / name;
}

// Binary mode writes "\n" as it stands on every platform, and an existing file of the same name is
// replaced.
void write(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Builds the argument for --start, --lower and --upper: {2, 0.5} becomes "P1=2,P2=0.5". Seventeen
// significant digits bring back the same double when read, so the table run starts from exactly
// the numbers in the data file.
std::string values(const std::vector<double>& v) {
  std::string s;
  for (std::size_t k = 0; k < v.size(); ++k) {
    std::ostringstream one;
    one.precision(17);
    one << v[k];
    s += (k ? "," : "") + std::string("P") + std::to_string(k + 1) + "=" + one.str();
  }
  return s;
}

// The numbers of a line of list input before any "!".
std::vector<double> numbers(std::string line) {
  // Without a "!" find gives npos, and substr then keeps the whole line.
  line = line.substr(0, line.find('!'));
  for (char& c : line) c = c == ',' ? ' ' : c;
  std::istringstream in(line);
  std::vector<double> v;
  double x;
  while (in >> x) v.push_back(x);
  return v;
}

TEST(TableBatch, EachShippedExampleAsATableGivesTheFilesReport) {
  for (const auto& entry : fs::directory_iterator(fs::path(ORVELANT_SOURCE_DIR) / "examples")) {
    if (entry.path().extension() != ".dat") continue;
    const std::vector<std::string> lines = *read_text_lines(entry.path());
    // The lines of an example are taken by position: 0 holds the model number, 1 the starting
    // estimates, 2 the lower bounds, 3 the upper bounds, and the data rows run from 4 to the first
    // line without numbers.
    const int model = static_cast<int>(numbers(lines[0])[0]);
    // Models from 3 up have an inhibitor column between substrate and rate, so the header must
    // name three columns to match the rows copied below.
    std::string csv = model >= 3 ? "S,I,v\n" : "S,v\n";
    for (std::size_t k = 4; k < lines.size(); ++k) {
      const std::vector<double> row = numbers(lines[k]);
      if (row.empty()) break;
      std::ostringstream r;
      r.precision(17);
      for (std::size_t c = 0; c < row.size(); ++c) r << (c ? "," : "") << row[c];
      csv += r.str() + "\n";
    }
    const fs::path table = scratch(entry.path().stem().string() + ".csv");
    write(table, csv);
    const BatchRunResult dat = run_batch_args({"-q", entry.path().string()});
    const BatchRunResult tab = run_batch_args({"-q", "--model", std::to_string(model), "--start",
                                               values(numbers(lines[1])), "--lower", values(numbers(lines[2])),
                                               "--upper", values(numbers(lines[3])), table.string()});
    // The status is compared with that of the data file rather than with 0: an example that ends
    // with another status must do so as a table too.
    ASSERT_EQ(tab.status, dat.status) << tab.err;
    // Everything after the name line is the report, and must be the same.
    const std::string d = dat.out.substr(dat.out.find('\n'));
    // The first lines differ because one names the .dat file and the other the .csv file. Both
    // cuts start at the newline itself, so the remaining texts line up.
    const std::string t = tab.out.substr(tab.out.find('\n'));
    EXPECT_EQ(t, d) << entry.path();
  }
}

TEST(TableBatch, GroupsAreNamedInEveryFormat) {
  const fs::path table = scratch("screen groups.csv");
  std::string csv = "compound,plate,S,v\n";
  for (const char* c : {"A", "B"}) {
    for (double s : {0.5, 1.0, 2.0, 4.0, 8.0}) {
      // Both compounds have a half-saturation of 2, with limiting rates of 10 for A and 20 for B:
      // at s = 2 they give 5 and 10. The sine term below moves each rate by at most 1 %, the same
      // on every run, so the fit is close but not exact.
      const double v = (c[0] == 'A' ? 10.0 : 20.0) * s / (2.0 + s);
      csv += std::string(c) + ",2," + std::to_string(s) + "," + std::to_string(v * (1 + 0.01 * std::sin(s))) + "\n";
    }
  }
  csv += "A,2,16,NA\n";
  write(table, csv);
  const BatchRunResult text = run_batch_args({"-q", "--model", "1", "--by", "compound,plate", table.string()});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("==> " + table.string() + " [compound=A, plate=2] <=="), std::string::npos);
  EXPECT_LT(text.out.find("[compound=A, plate=2]"), text.out.find("[compound=B, plate=2]"));
  EXPECT_NE(text.out.find("1 row left out for a missing value (line 12)"), std::string::npos);

  const BatchRunResult c = run_batch_args({"-q", "-f", "csv", "--model", "1", "--by", "compound,plate", table.string()});
  const auto records = read_csv(c.out);
  // One header and one record for each of the two groups. The grouping columns come straight after
  // the file column, in the order given to --by.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0][0], "file");
  EXPECT_EQ(records[0][1], "compound");
  EXPECT_EQ(records[0][2], "plate");
  EXPECT_EQ(records[2][1], "B");
  EXPECT_EQ(records[2][2], "2");

  const BatchRunResult j = run_batch_args({"-q", "-f", "json", "--model", "1", "--by", "compound", table.string()});
  const std::size_t group = j.out.find("\"group\": {");
  ASSERT_NE(group, std::string::npos) << j.out.substr(0, 300);
  // The key must open the line after the brace: one place for the newline and four for the indent
  // make the 5.
  EXPECT_EQ(j.out.find("\"compound\": \"A\"", group), j.out.find('\n', group) + 5) << j.out.substr(group, 80);

  const fs::path figures = scratch("figures");
  // A figure left by an earlier pass in the same process would satisfy the check for existence
  // below.
  fs::remove_all(figures);
  const BatchRunResult svg =
      run_batch_args({"-q", "--model", "1", "--by", "compound,plate", "--svg", figures.string(), table.string()});
  ASSERT_EQ(svg.status, 0) << svg.err;
  EXPECT_TRUE(fs::exists(figures / "screen groups-compound=A-plate=2.svg")) << svg.err;
}

// One data set in uM and uM/min, and in M and M/s: the same parameters
// (converted) and relative standard errors.
TEST(TableBatch, UnitsDoNotChangeTheParametersOrTheirRelativeErrors) {
  const std::vector<double> s{2, 5, 10, 20, 50, 100, 200};
  std::string micro = "S,I,v\n";
  std::string molar = "S,I,v\n";
  for (double i : {0.0, 4.0, 12.0}) {
    for (std::size_t k = 0; k < s.size(); ++k) {
      // Competitive inhibition with Km 25, Vmax 30 and Ki 6, under a ripple of up to 3 %. At s =
      // 50 and i = 12 the apparent Km is 25 * 3 = 75, so the rate before the ripple is 30 * 50 /
      // 125 = 12.
      const double v = 30.0 * s[k] / (25.0 * (1 + i / 6.0) + s[k]) * (1 + 0.03 * std::sin(7.0 * k + i));
      std::ostringstream a, b;
      a.precision(17);
      b.precision(17);
      a << s[k] << "," << i << "," << v << "\n";
      // Concentrations go from micromolar to molar, and rates also from minutes to seconds: a rate
      // of 12 becomes 2e-7.
      b << s[k] * 1e-6 << "," << i * 1e-6 << "," << v * 1e-6 / 60.0 << "\n";
      micro += a.str();
      molar += b.str();
    }
  }
  write(scratch("micro.csv"), micro);
  write(scratch("molar.csv"), molar);
  const auto um = read_csv(run_batch_args({"-q", "-f", "csv", "--model", "3", scratch("micro.csv").string()}).out);
  const auto m = read_csv(run_batch_args({"-q", "-f", "csv", "--model", "3", scratch("molar.csv").string()}).out);
  ASSERT_EQ(um.size(), 2u);
  ASSERT_EQ(m.size(), 2u);
  // Positions come from the header of the first result and are used for all four, so the runs must
  // share one column layout. An unknown name gives column 0, the file name.
  auto col = [&](const std::string& name) {
    for (std::size_t k = 0; k < um[0].size(); ++k) {
      if (um[0][k] == name) return k;
    }
    return std::size_t{0};
  };
  // The molar value of one micro unit for P1, P2 and P3: concentration, rate, concentration.
  // Dividing a molar result by its factor brings it back to micro units.
  const std::vector<double> factor{1e-6, 1e-6 / 60.0, 1e-6};
  for (std::size_t k = 0; k < 3; ++k) {
    const std::string p = "p" + std::to_string(k + 1);
    const double a = std::stod(um[1][col(p)]);
    const double b = std::stod(m[1][col(p)]) / factor[k];
    EXPECT_NEAR(b, a, 1e-6 * std::fabs(a)) << p;
    // A standard error divided by its own estimate has no unit, so these ratios are compared
    // without the factor.
    const double ra = std::stod(um[1][col(p + "_se")]) / a;
    const double rb = std::stod(m[1][col(p + "_se")]) / std::stod(m[1][col(p)]);
    EXPECT_NEAR(rb, ra, 1e-6 * std::fabs(ra)) << p;
  }
  EXPECT_NE(m[1][col("warnings")].find("fitted in scaled units"), std::string::npos);

  // The profile runs where the fit ran and comes back in the table's units;
  // the bounds do too, so no parameter is said to sit at one it is far from.
  const auto up = read_csv(
      run_batch_args({"-q", "-f", "csv", "--model", "3", "--profile", scratch("micro.csv").string()}).out);
  const auto mp = read_csv(
      run_batch_args({"-q", "-f", "csv", "--model", "3", "--profile", scratch("molar.csv").string()}).out);
  ASSERT_EQ(up.size(), 2u);
  ASSERT_EQ(mp.size(), 2u);
  for (std::size_t k = 0; k < 3; ++k) {
    for (const char* side : {"_profile_lo", "_profile_hi"}) {
      const std::string c = "p" + std::to_string(k + 1) + side;
      // An empty field means no limit was given, and std::stod throws on an empty string, so this
      // has to stop the test first.
      ASSERT_FALSE(up[1][col(c)].empty()) << c;
      ASSERT_FALSE(mp[1][col(c)].empty()) << c;
      const double a = std::stod(up[1][col(c)]);
      const double b = std::stod(mp[1][col(c)]) / factor[k];
      EXPECT_NEAR(b, a, 1e-5 * std::fabs(a)) << c;
    }
  }
  EXPECT_EQ(up[1][col("warnings")].find("bound"), std::string::npos) << up[1][col("warnings")];
  EXPECT_EQ(mp[1][col("warnings")].find("bound"), std::string::npos) << mp[1][col("warnings")];
}

TEST(TableBatch, ATableOfAHundredThousandRowsIsOneGroup) {
  std::string csv = "S,v\n";
  for (int k = 0; k < 100000; ++k) {
    // Twenty substrate values from 0.5 to 19.5 come round 5000 times each, on a curve with Km 3
    // and Vmax 8.
    const double s = 0.5 + (k % 20);
    csv += std::to_string(s) + "," + std::to_string(8.0 * s / (3.0 + s) * (1 + 0.02 * std::sin(k))) + "\n";
  }
  write(scratch("large.csv"), csv);
  const auto r = read_csv(run_batch_args({"-q", "-f", "csv", "--model", "1", scratch("large.csv").string()}).out);
  ASSERT_EQ(r.size(), 2u);
  // Without --by, column 3 is the row count, 5 the outcome and 12 the first parameter. Each
  // grouping column moves the later ones right by one, which is why the grouped screen test reads
  // Km from column 13.
  EXPECT_EQ(r[1][3], "100000");
  EXPECT_EQ(r[1][5], "fitted");
  EXPECT_NEAR(std::stod(r[1][12]), 3.0, 0.05);
}

TEST(TableBatch, ATableThatIsNoRegularFileIsRefusedWithWhatItIs) {
  const BatchRunResult missing = run_batch_args({"-q", "--model", "1", scratch("none.csv").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "orvelant-batch: " + scratch("none.csv").string() + ": the file does not exist\n");
#ifndef _WIN32
  const fs::path device = scratch("device.csv");
  // create_symlink throws if the path exists. Removing the path takes away the link only, not the
  // device it points to.
  fs::remove(device);
  fs::create_symlink("/dev/null", device);
  const BatchRunResult d = run_batch_args({"-q", "--model", "1", device.string()});
  EXPECT_EQ(d.status, 1);
  EXPECT_EQ(d.err, "orvelant-batch: " + device.string() + ": it is not a regular file but a device\n");
#endif
}

TEST(TableBatch, TheShippedTablesFitAndCompareByGroup) {
  const std::string screen = std::string(ORVELANT_SOURCE_DIR) + "/examples/screen.csv";
  const auto fits = read_csv(run_batch_args({"-q", "-f", "csv", "--model", "3", "--by", "compound", screen}).out);
  ASSERT_EQ(fits.size(), 4u);
  // The screen was made with Km 2, Vmax 45, 44 and 46 and Ki 1.5, 8 and 0.4, 3 % noise.
  const std::vector<double> ki{1.5, 8.0, 0.4};
  for (std::size_t g = 0; g < 3; ++g) {
    EXPECT_EQ(fits[g + 1][1], "AX-10" + std::to_string(g + 1));
    EXPECT_NEAR(std::stod(fits[g + 1][13]), 2.0, 0.2);
    // The tolerance scales with Ki: 0.06 either way at 0.4, but 1.2 at 8.
    EXPECT_NEAR(std::stod(fits[g + 1][21]), ki[g], 0.15 * ki[g]);
  }
  // Line 10 of the screen is a missing rate of AX-101.
  std::size_t warnings = 0;
  while (warnings < fits[0].size() && fits[0][warnings] != "warnings") ++warnings;
  // Stops the test if the loop ran off the header without finding the column, before the index is
  // used on the records.
  ASSERT_LT(warnings, fits[0].size());
  EXPECT_NE(fits[1][warnings].find("1 row left out for a missing value (line 10)"), std::string::npos);
  // The missing rate belongs to the first compound alone, so its warning must not spread to the
  // next group.
  EXPECT_EQ(fits[2][warnings].find("left out"), std::string::npos);
  const auto cmp = read_csv(run_batch_args({"-q", "-f", "csv", "--compare", "--by", "compound", screen}).out);
  ASSERT_EQ(cmp.size(), 13u);  // four candidates of each compound
  EXPECT_EQ(cmp[0][1], "compound");
  // Record 0 is the header and 1 to 4 belong to the first compound, so 5 is the first candidate of
  // the second.
  EXPECT_EQ(cmp[5][1], "AX-102");
  EXPECT_EQ(cmp[5][2], "3");
  const BatchRunResult wide = run_batch_args(
      {"-q", "-f", "csv", "--wide", "--model", "4", std::string(ORVELANT_SOURCE_DIR) + "/examples/noncompetitive_wide.csv"});
  const auto w = read_csv(wide.out);
  ASSERT_EQ(w.size(), 2u) << wide.err;
  EXPECT_EQ(w[1][3], "18");
  EXPECT_NEAR(std::stod(w[1][12]), 6.0, 1.0);
}

TEST(TableBatch, AGroupsFigureNameHoldsOnlyWhatAFileNameCan) {
  // A slash would split the name into folders and a colon is not allowed in Windows file names.
  // Each becomes an underscore, so "A/1:x" appears as "A_1_x" in the figure's name.
  write(scratch("odd.csv"), "well,S,v\nA/1:x,1,2\nA/1:x,2,3\nA/1:x,4,3.6\nA/1:x,8,4\n");
  const fs::path figures = scratch("odd-figures");
  fs::remove_all(figures);
  const BatchRunResult r = run_batch_args(
      {"-q", "--model", "1", "--by", "well", "--svg", figures.string(), scratch("odd.csv").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(figures / "odd-well=A_1_x.svg"));
}

TEST(TableBatch, UsageErrorsNameTheProblem) {
  // Both S and conc are taken as substrate headings, so the choice between them is ambiguous. This
  // is a usage error with status 2, while the unreadable number further down gives status 1 and is
  // reported in the output.
  write(scratch("ambiguous.csv"), "S,conc,v\n1,2,3\n");
  const BatchRunResult a = run_batch_args({"--model", "1", scratch("ambiguous.csv").string()});
  EXPECT_EQ(a.status, 2);
  EXPECT_NE(a.err.find("the header has 2 substrate columns"), std::string::npos) << a.err;
  const BatchRunResult none = run_batch_args({scratch("ambiguous.csv").string()});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("a table needs a model"), std::string::npos);
  write(scratch("bad.csv"), "S,v\n1,2\n2,x\n");
  const BatchRunResult bad = run_batch_args({"-q", "--model", "1", scratch("bad.csv").string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("refused: line 3, column \"v\": \"x\" is not a number"), std::string::npos) << bad.out;
  // The "-" reads the table from standard input, where no file extension can mark it as one, hence
  // --table. Semicolons separate the fields here, which leaves the comma as decimal sign: "2,5" is
  // 2.5. Only P1 is given a start.
  const BatchRunResult stdin_table = run_batch_args({"-q", "--table", "--model", "1", "--start", "P1=2", "-"},
                                                    "S;v\n1;2,5\n2;3,3\n4;4\n8;4,4\n");
  EXPECT_EQ(stdin_table.status, 0) << stdin_table.err;
  EXPECT_NE(stdin_table.out.find("==> - <=="), std::string::npos);
}

}  // namespace
}  // namespace orvelant::testing
