// The rate laws beyond the six through the batch program: each fitted by
// name on a table of rows generated from it, self-started, against R's nls
// (the rows and values of tests/report/rate_laws_reference.R); kcat,
// kcat/Km and Ki from IC50 against R's delta method
// (rate_laws_batch_reference.R); the first model typed as an equation of
// one's own, digit for digit the built-in; and the usage errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "batch_support.hpp"
#include "support/test_support.hpp"

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;

// A folder of this test process's own, removed when it ends: tests that run
// side by side never write each other's files.
fs::path scratch(const std::string& name) {
  // Built at the first call and destroyed at process exit, so one folder serves all tests of the
  // process. Two tables under one name would overwrite each other, hence the distinct names below.
  static const TempDir dir;
  return dir.path() / name;
}

// A table headed x_head and v of the rows, at 17 digits.
std::string table_of(const std::string& name, const std::string& x_head, const std::vector<double>& x,
                     const std::vector<double>& y) {
  // The file is opened in binary mode so that a line ends in a bare newline on every platform.
  const fs::path p = scratch(name);
  std::ofstream out(p, std::ios::binary);
  out.precision(17);
  out << x_head << ",v\n";
  // Runs over x alone, so y needs at least as many values.
  for (std::size_t i = 0; i < x.size(); ++i) out << x[i] << "," << y[i] << "\n";
  // The stream is closed as the function returns, so the file is complete by the time the caller
  // has its path.
  return p.string();
}

// Reads the first data row only. at() throws if a row or column is missing and stod throws on an
// empty cell, so a missing result fails the test instead of passing for a number.
double cell(const std::vector<std::vector<std::string>>& csv, const std::string& name) {
  return std::stod(csv.at(1).at(column(csv.at(0), name)));
}

// Each concentration is twice the one before, which spreads the points evenly on a log scale.
const std::vector<double> kS{0.25, 0.5, 1, 2, 4, 8, 16, 32, 64, 128};
// The rates peak at the sixth point, S = 8, and then fall. The law has its maximum at sqrt(Km *
// Ksi), about 6.25 for the fitted values, so both flanks are covered.
const std::vector<double> kSubstrateInhibited{1.1424193715448161, 2.0395801190285243, 3.3205213065169668,
                                              4.7754500513201554, 5.8609438077016636, 6.0147799832102793,
                                              5.1471175621672209, 3.7297909944965935, 2.3717355841288774,
                                              1.3871985374491542};
// Starts at 0, where the tight-binding law gives V0 itself.
const std::vector<double> kI{0, 0.25, 0.5, 1, 1.5, 2, 3, 4, 6, 8, 12, 16};
// Evenly spaced on a log scale: twelve points over five decades, each about 2.848 times the last.
const std::vector<double> kD{0.01,
                             0.028480358684358019,
                             0.081113083078968723,
                             0.23101297000831592,
                             0.65793322465756787,
                             1.873817422860383,
                             5.3366992312063068,
                             15.199110829529332,
                             43.287612810830574,
                             123.28467394420659,
                             351.11917342151276,
                             1000};
// Levels off near 6 and not at 0, so a fit needs the fourth parameter, the bottom.
const std::vector<double> kLogistic{100.55589484968756, 100.63660082492609, 99.605194436513898, 96.083323365821087,
                                    86.333769959408656, 64.651063703962308, 35.754159929466674, 16.340576652206042,
                                    8.8770145459545162, 6.8607688714037849, 6.3116207081615787, 5.8222870187724673};

struct LawCase {
  // The first two entries have to be --model and its name: options[1] also names the table file
  // and labels the failures.
  std::vector<std::string> options;
  std::string x_head;
  std::vector<double> x, y, p, se;
  // The reference sum of squares. It shows that the same minimum was reached, beyond the
  // parameters agreeing.
  double ssr;
};

TEST(RateLawsBatch, EachLawByNameSelfStartsToNlsValues) {
  const std::vector<LawCase> cases{
      {{"--model", "substrate-inhibition"}, "S", kS, kSubstrateInhibited,
       {1.87595867858, 9.72366644341, 20.8160118005}, {0.0176818834873, 0.0445764181388, 0.197439302706},
       0.00141461791693},
      {{"--model", "tight-binding", "--enzyme", "1"}, "I", kI,
       {100.52558927897503, 85.099518966281266, 71.380002629483599, 50.216724630646297, 36.259994242846943,
        27.344423402109008, 17.851064041243138, 13.328620080099217, 9.0793018502559253, 7.2275506070899915,
        5.1311274396879512, 3.8056730697276526},
       {100.879454522, 0.486112204454}, {0.388436332023, 0.00801653571323}, 2.73156779314},
      {{"--model", "dose-response"}, "conc", kD, kLogistic, {5.76207105674, 100.76170272, 2.7914537974, 1.20620216222},
       {0.144233409705, 0.149702450617, 0.0220687180148, 0.0102452532624}, 0.523697421694},
      {{"--model", "dose-response-3", "--i", "dose"}, "dose", kD,
       {100.5505742313175, 100.61796890225405, 99.540380689039054, 95.862924290953359, 85.637030624087856,
        62.838831348797989, 32.422997433794364, 11.964899160326723, 4.0722597483572374, 1.9179729866588318,
        1.3280470528763602, 0.82697631870400301},
       {100.895447273, 2.84570710005, 1.18118687278}, {0.296168697523, 0.0393406075512, 0.0163740213152},
       2.33783586624},
  };
  // No case passes --start, so each fit has to find its own starting values from the rows.
  for (const LawCase& c : cases) {
    std::vector<std::string> args{"-q", "-f", "csv"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(table_of(c.options[1] + ".csv", c.x_head, c.x, c.y));
    const BatchRunResult r = run_batch_args(args);
    // Stops here on a failed run, as there would be no estimates to read below.
    ASSERT_EQ(r.status, 0) << c.options[1] << r.err << r.out;
    const auto csv = read_csv(r.out);
    EXPECT_EQ(csv.at(1).at(column(csv.at(0), "model")), c.options[1]);
    // Runs over the parameters of the law at hand, two to four of them, with the columns named p1,
    // p2 and so on.
    for (std::size_t k = 0; k < c.p.size(); ++k) {
      const std::string p = "p" + std::to_string(k + 1);
      // A relative tolerance: for a Km of 1.87595867858 the estimate may be off by about 1.9e-6.
      EXPECT_NEAR(cell(csv, p), c.p[k], 1e-6 * std::fabs(c.p[k])) << c.options[1] << " " << p;
      EXPECT_NEAR(cell(csv, p + "_se"), c.se[k], 1e-6 * c.se[k]) << c.options[1] << " " << p;
    }
    EXPECT_NEAR(cell(csv, "ssr"), c.ssr, 1e-6 * c.ssr) << c.options[1];
  }
}

// A small generator of its own, so that the data sets are the same everywhere.
struct Draw {
  // The whole state of the generator, so a given seed and order of calls fix each number drawn.
  unsigned long long state;
  double uniform() {
    // Relies on unsigned arithmetic wrapping on overflow, which the language defines; a signed
    // type would make this undefined.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53. The result is
    // at least 0 and below 1.
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
  double between(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  // Draws evenly in the logarithm, so between 1 and 1000 each decade is equally likely. Both ends
  // have to be positive.
  double log_between(double lo, double hi) { return std::exp(between(std::log(lo), std::log(hi))); }
};

// Each law written out here, apart from the catalogue's equations; E = 1.
double law_value(const std::string& law, const std::vector<double>& p, double x) {
  // The denominator is Km + x + x^2/Ksi: the last term is small at low x and pulls the rate down
  // at high x.
  if (law == "substrate-inhibition") return p[1] * x / (p[0] + x * (1 + x / p[2]));
  if (law == "tight-binding") {
    // The 1 is the enzyme concentration, in the units of x. At x = 0 the root below equals b, so
    // the law returns p[0].
    const double b = 1 + x + p[1];
    // The root is real for x and p[1] from 0 up, since b^2 - 4x equals (1 - x)^2 + 2 p[1] (1 + x)
    // + p[1]^2.
    return p[0] * (1 - (b - std::sqrt(b * b - 4 * x)) / 2);
  }
  // At x = p[2] the power is 1 and the value lies halfway between p[0] and p[1].
  if (law == "dose-response") return p[0] + (p[1] - p[0]) / (1 + std::pow(x / p[2], p[3]));
  // Any other name ends up here, which for the laws below means dose-response-3: the same curve
  // with its bottom fixed at 0.
  return p[0] / (1 + std::pow(x / p[1], p[2]));
}

// One table of 20 data sets per law, grouped by --by: each group's
// self-started fit ends no higher than a fit from the parameters that made
// its rows (2 % noise of the largest rate).
TEST(RateLawsBatch, SelfStartReachesTheBestMinimumOnTwentyDataSetsPerLaw) {
  struct Law {
    std::string name;
    std::vector<double> x;
    // Arguments the law needs in both fits, the self-started one and the one from the truth.
    std::vector<std::string> options;
  };
  const std::vector<Law> laws{{"substrate-inhibition", kS, {}},
                              {"tight-binding", kI, {"--enzyme", "1"}},
                              {"dose-response", kD, {}},
                              {"dose-response-3", kD, {}}};
  // Seeded once for all laws, so the data of a law depend on the draws made before it. A reordered
  // list or one more draw changes every later table.
  Draw draw{2026};
  for (const Law& l : laws) {
    std::ostringstream table;
    table.precision(17);
    table << "set,x1,v\n";
    // Indexed by set number, for the second fit of each group.
    std::vector<std::vector<double>> truths;
    for (int set = 0; set < 20; ++set) {
      std::vector<double> t;
      if (l.name == "substrate-inhibition") {
        const double km = draw.log_between(0.5, 20);
        // The values in braces are evaluated from left to right, so the order of the draws is
        // fixed. With Ksi at 3 to 30 times Km the peak lies between 0.87 and 110, inside the range
        // of kS.
        t = {km, draw.log_between(1, 1000), km * draw.log_between(3, 30)};
      } else if (l.name == "tight-binding") {
        // Kapp from 0.05 to 5 lies on both sides of the enzyme concentration of 1.
        t = {draw.log_between(1, 1000), draw.log_between(0.05, 5)};
      } else if (l.name == "dose-response") {
        // Drawn ahead of the others because the bottom is a share of it, from 0 to 20 %.
        const double top = draw.log_between(10, 1000);
        // The IC50 stays between 0.1 and 100, at least a decade inside each end of kD, so both
        // plateaus are approached.
        t = {top * draw.between(0, 0.2), top, draw.log_between(0.1, 100), draw.between(0.6, 2.5)};
      } else {
        t = {draw.log_between(10, 1000), draw.log_between(0.1, 100), draw.between(0.6, 2.5)};
      }
      // Taken from the curve without noise, and before the rows are written, because each row's
      // noise is scaled by it.
      double ymax = 0;
      for (double x : l.x) ymax = std::max(ymax, law_value(l.name, t, x));
      // The noise is uniform and of one size over the set: with a largest rate of 100 each row
      // moves by at most 2. Small rates can therefore come out negative.
      for (double x : l.x) table << set << "," << x << "," << law_value(l.name, t, x) + 0.02 * ymax * (2 * draw.uniform() - 1) << "\n";
      truths.push_back(t);
    }
    const fs::path path = scratch(l.name + "-sets.csv");
    // The temporary stream closes at the end of this statement, so the table is on disk before the
    // program reads it.
    std::ofstream(path, std::ios::binary) << table.str();
    std::vector<std::string> args{"-q", "-f", "csv", "--model", l.name, "--by", "set"};
    args.insert(args.end(), l.options.begin(), l.options.end());
    args.push_back(path.string());
    const auto self = read_csv(run_batch_args(args).out);
    // The header and one row for each of the 20 groups; the loop below indexes them by set number.
    ASSERT_EQ(self.size(), 21U) << l.name;
    for (int set = 0; set < 20; ++set) {
      // The group alone, from its truth and with bounds wide around it.
      std::ostringstream one;
      one.precision(17);
      one << "x1,v\n";
      // Reads the group back from the table text rather than drawing again, so both fits see the
      // same digits.
      std::istringstream rows(table.str());
      std::string line;
      // Skips the header, which belongs to no set.
      std::getline(rows, line);
      while (std::getline(rows, line)) {
        // Compares the whole first field, so set 1 does not pick up the rows of sets 10 to 19, and
        // then drops that field from the line.
        if (line.substr(0, line.find(',')) == std::to_string(set)) one << line.substr(line.find(',') + 1) << "\n";
      }
      // One file reused for each set of a law; the run below has finished before the next set
      // overwrites it.
      const fs::path single = scratch(l.name + "-one.csv");
      std::ofstream(single, std::ios::binary) << one.str();
      std::string start, lower, upper;
      for (std::size_t k = 0; k < truths[set].size(); ++k) {
        std::ostringstream v, lo, hi;
        // 17 digits carry a double through text unchanged, so the fit starts at the very values
        // that made the rows.
        v.precision(17);
        lo.precision(17);
        hi.precision(17);
        const double t = truths[set][k];
        v << t;
        // The logistic's bottom may fall below 0.
        const bool either_sign = l.name == "dose-response" && k == 0;
        // A positive truth gets a positive lower bound a thousandth of its size. A bottom of 0.5
        // gets -1000 instead, since the scale is not let fall below 1.
        lo << (either_sign ? -1e3 * std::max(std::fabs(t), 1.0) : t / 1e3);
        // The floor of 1 keeps the range wide for small values: a truth of 0.05 is held between
        // 5e-5 and 1000.
        hi << std::max(std::fabs(t), 1.0) * 1e3;
        // Joins the parts as the options expect them, for example P1=2,P2=30, with a comma before
        // all but the first.
        const std::string p = (k ? "," : "") + std::string("P") + std::to_string(k + 1) + "=";
        start += p + v.str();
        lower += p + lo.str();
        upper += p + hi.str();
      }
      std::vector<std::string> from_truth{"-q", "-f", "csv", "--model", l.name, "--start", start, "--lower", lower,
                                          "--upper", upper};
      from_truth.insert(from_truth.end(), l.options.begin(), l.options.end());
      from_truth.push_back(single.string());
      const auto truth = read_csv(run_batch_args(from_truth).out);
      // Row 0 is the header, so set 0 is in row 1. This relies on the groups being reported in the
      // order of their numbers.
      const double reached = std::stod(self.at(static_cast<std::size_t>(set + 1)).at(column(self.at(0), "ssr")));
      const double best = cell(truth, "ssr");
      // One-sided on purpose: a self-started fit may end lower than the one from the truth. The
      // 1e-12 leaves room when the sum of squares is close to 0.
      EXPECT_LE(reached, best * (1 + 1e-6) + 1e-12) << l.name << " set " << set;
    }
  }
}

// The laws name their parameters in every format, and draw their curve.
TEST(RateLawsBatch, TheLawsParametersAreNamedInEveryFormat) {
  // The figure takes its name from the table, so named.csv is drawn as named.svg.
  const std::string table = table_of("named.csv", "S", kS, kSubstrateInhibited);
  const BatchRunResult text = run_batch_args({"-q", "--model", "substrate-inhibition", table});
  EXPECT_NE(text.out.find("Parameters: P(1) Km P(2) Vmax P(3) Ksi"), std::string::npos) << text.out;
  const BatchRunResult json = run_batch_args({"-q", "-f", "json", "--model", "substrate-inhibition", table});
  EXPECT_NE(json.out.find("\"meaning\": \"Ksi\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"law\": \"substrate-inhibition\""), std::string::npos) << json.out;
  const fs::path figures = scratch("figures");
  // Removes figures left by an earlier round in the same process, so that the files read below
  // come from these runs. A folder that does not exist is no error.
  fs::remove_all(figures);
  const BatchRunResult svg =
      run_batch_args({"-q", "--model", "substrate-inhibition", "--svg", figures.string(), table});
  ASSERT_EQ(svg.status, 0) << svg.err;
  std::ifstream in(figures / "named.svg");
  std::stringstream figure;
  figure << in.rdbuf();
  EXPECT_NE(figure.str().find("SUBSTRATE INHIBITION MODEL"), std::string::npos);
  EXPECT_NE(figure.str().find("Ksi"), std::string::npos);
  EXPECT_NE(figure.str().find("[S] (X1)"), std::string::npos);
  const std::string dr = table_of("dr.csv", "I", kD, kLogistic);
  ASSERT_EQ(run_batch_args({"-q", "--model", "dose-response", "--svg", figures.string(), dr}).status, 0);
  std::ifstream dose(figures / "dr.svg");
  std::stringstream dose_figure;
  dose_figure << dose.rdbuf();
  EXPECT_NE(dose_figure.str().find("[I] (X1)"), std::string::npos);
  const std::size_t curve = figure.str().find("<polyline");
  // Needed for the next check: a search that starts at npos finds nothing and would pass without a
  // curve.
  ASSERT_NE(curve, std::string::npos);
  // A rate that could not be computed would show up as nan among the coordinates. The search
  // starts at the curve, so text ahead of it does not matter.
  EXPECT_EQ(figure.str().find("nan", curve), std::string::npos);
}

// The text format's model block names a law's (or an equation's) own
// parameters, X variables and constants; the six keep their fixed lines.
TEST(RateLawsBatch, TheModelBlockDescribesTheLawFitted) {
  const std::string mm = table_of("block_mm.csv", "S", {0.5, 1, 2, 4, 8, 16}, {3.1, 4.9, 6.4, 8.1, 8.8, 9.6});
  const std::string dr = table_of("block_dr.csv", "I", kD, kLogistic);
  // The fixed line of the numbered models. It is expected for model 1 and has to be absent for
  // every other case.
  const std::string six_params = "Parameters: P1, P2, P3, P4 (e.g., Km, Vmax, Ki)";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;  // each a whole line of the block
  };
  // The constants come from three sources: C1 = 1 where no option sets it, C2 from --enzyme, and
  // C1 = 0.25 from --const. An equation without constants says none.
  const std::vector<Case> cases{
      {{"--model", "substrate-inhibition", mm},
       {" SUBSTRATE INHIBITION MODEL", " Parameters: P1, P2, P3 (Km, Vmax, Ksi)", " Independent X variables: X1",
        " Constants: C1 = 1"}},
      {{"--model", "tight-binding", "--enzyme", "0.05", dr},
       {" Parameters: P1, P2 (V0, Kapp)", " Constants: C1 = 1 and C2 = 0.05"}},
      {{"--model", "dose-response", dr}, {" Parameters: P1, P2, P3, P4 (bottom, top, IC50, h)"}},
      {{"--equation", "v = P2*X1/(P1 + X1) + C1", "--const", "C1=0.25", "--start", "P1=1,P2=10", mm},
       {" Parameters: P1, P2", " Independent X variables: X1", " Constants: C1 = 0.25"}},
      {{"--equation", "v = P2*X1/(P1 + X1)", "--names", "Km,Vmax", "--start", "P1=1,P2=10", mm},
       {" Parameters: P1, P2 (Km, Vmax)", " Constants: none"}},
      {{"--model", "1", mm}, {" " + six_params, " Independent X variables: X1 and X2 (e.g., [S] and [I])"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"-q", "-f", "text"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const BatchRunResult r = run_batch_args(args);
    ASSERT_EQ(r.status, 0) << c.args[1] << "\n" << r.err;
    for (const std::string& line : c.lines) {
      // The newlines on both sides make it a match of the whole line, so "Parameters: P1, P2" is
      // not satisfied by a line that goes on with names.
      EXPECT_NE(r.out.find("\n" + line + "\n"), std::string::npos) << c.args[1] << ": " << line << "\n" << r.out;
    }
    if (c.args[1] != "1") EXPECT_EQ(r.out.find(six_params), std::string::npos) << c.args[1];
  }
}

// A parameter of --start, --lower and --upper is named by its P-number or by
// its name in the model; both give the same fit, and an unknown name is a
// usage error that lists the model's names.
TEST(RateLawsBatch, StartsAndBoundsTakeTheParametersNames) {
  const std::string table = table_of("by_name.csv", "S", kS, kSubstrateInhibited);
  struct Case {
    // Two spellings of one command, which have to give the same bytes.
    std::vector<std::string> by_number, by_name;
  };
  // In the second pair the names come in the other order, Vmax before Km, so they have to be
  // matched by name and not by position. That pair also names the model in two ways, 1 and
  // michaelis-menten.
  const std::vector<Case> cases{
      {{"--model", "substrate-inhibition", "--start", "P1=1,P3=2", "--upper", "P3=5"},
       {"--model", "substrate-inhibition", "--start", "Km=1,Ksi=2", "--upper", "Ksi=5"}},
      {{"--model", "1", "--start", "P1=0.2,P2=10", "--upper", "P1=0.3"},
       {"--model", "michaelis-menten", "--start", "Vmax=10,Km=0.2", "--upper", "Km=0.3"}},
      {{"--equation", "v = P2*X1/(P1 + X1)", "--names", "Km,Vmax", "--start", "P1=1,P2=60", "--lower", "P2=50"},
       {"--equation", "v = P2*X1/(P1 + X1)", "--names", "Km,Vmax", "--start", "Km=1,Vmax=60", "--lower", "Vmax=50"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> a{"-q", "-f", "csv"};
    // Copied before the options are added, so the two commands share only the first three
    // arguments.
    std::vector<std::string> b = a;
    a.insert(a.end(), c.by_number.begin(), c.by_number.end());
    b.insert(b.end(), c.by_name.begin(), c.by_name.end());
    a.push_back(table);
    b.push_back(table);
    const BatchRunResult x = run_batch_args(a);
    const BatchRunResult y = run_batch_args(b);
    ASSERT_EQ(x.status, 0) << x.err;
    EXPECT_EQ(y.status, 0) << y.err;
    EXPECT_EQ(x.out, y.out) << c.by_name[1];
    // The bound given holds the fit away from its free minimum, so a name
    // read as the wrong parameter would show.
    std::vector<std::string> free_fit{"-q", "-f", "csv", c.by_number[0], c.by_number[1]};
    // A typed equation has no starting values of its own for a table, so its unbounded run still
    // needs --start; the named models find theirs.
    if (c.by_number[0] == "--equation") free_fit.insert(free_fit.end(), {"--names", "Km,Vmax", "--start", "P1=1,P2=60"});
    free_fit.push_back(table);
    // In the first case, for instance, Ksi is capped at 5 while its free estimate is near 20.8, so
    // the bounded output has to differ.
    EXPECT_NE(run_batch_args(free_fit).out, x.out) << c.by_name[1];
  }
  // Ki is a plausible name but not one of this law's, which are Km, Vmax and Ksi.
  const BatchRunResult bad = run_batch_args({"-q", "--model", "substrate-inhibition", "--start", "Ki=3", table});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("\"Ki=3\" is not Pn=VALUE with n from 1 to 8 or NAME=VALUE with NAME one of Km, Vmax, Ksi"),
            std::string::npos)
      << bad.err;
}

// The units rule of the six holds for the laws: tight-binding in molar
// units, its enzyme concentration too, gives the micromolar fit's Kapp times
// 1e-6 and the same V0, relative errors and R-squared; the fit says it was scaled.
TEST(RateLawsBatch, UnitsDoNotChangeALawsParameters) {
  const std::vector<double> v{100.52558927897503, 85.099518966281266, 71.380002629483599, 50.216724630646297,
                              36.259994242846943, 27.344423402109008, 17.851064041243138, 13.328620080099217,
                              9.0793018502559253, 7.2275506070899915, 5.1311274396879512, 3.8056730697276526};
  // Only the concentrations change; the rates stay as they are, and so should V0.
  std::vector<double> molar;
  for (double i : kI) molar.push_back(i * 1e-6);
  const auto um = read_csv(run_batch_args({"-q", "-f", "csv", "--model", "tight-binding", "--enzyme", "1",
                                           table_of("um.csv", "I", kI, v)}).out);
  // The enzyme is converted with the inhibitor. Left at 1 it would be a million times too large
  // beside the concentrations, and the law would describe another experiment.
  const auto m = read_csv(run_batch_args({"-q", "-f", "csv", "--model", "tight-binding", "--enzyme", "0.000001",
                                          table_of("m.csv", "I", molar, v)}).out);
  EXPECT_NEAR(cell(m, "p1"), cell(um, "p1"), 1e-9 * cell(um, "p1"));
  // The tolerance is scaled by 1e-6 as well; otherwise it would be wide enough to accept almost
  // any Kapp of this size.
  EXPECT_NEAR(cell(m, "p2"), cell(um, "p2") * 1e-6, 1e-9 * cell(um, "p2") * 1e-6);
  for (const char* p : {"p1", "p2"}) {
    const std::string se = std::string(p) + "_se";
    // Compares error over estimate, a ratio without units, so both fits have to agree on it
    // directly.
    EXPECT_NEAR(cell(m, se) / cell(m, p), cell(um, se) / cell(um, p), 1e-7 * cell(um, se) / cell(um, p)) << p;
  }
  EXPECT_NEAR(cell(m, "r_squared"), cell(um, "r_squared"), 1e-12);
  EXPECT_NE(m.at(1).at(column(m.at(0), "warnings")).find("fitted in scaled units"), std::string::npos);
}

// R's delta method on nls's covariance (rate_laws_batch_reference.R).
TEST(RateLawsBatch, KcatAndKiFromIc50MatchTheDeltaMethod) {
  const std::string si = table_of("kcat.csv", "S", kS, kSubstrateInhibited);
  // kcat is Vmax over the enzyme concentration: 9.72366644341 / 0.01 = 972.366644341. Its standard
  // error is divided by 0.01 in the same way.
  const auto k = read_csv(run_batch_args({"-q", "-f", "csv", "--model", "substrate-inhibition", "--enzyme", "0.01", si}).out);
  EXPECT_NEAR(cell(k, "kcat"), 972.366644341, 1e-6 * 972.366644341);
  EXPECT_NEAR(cell(k, "kcat_se"), 4.45764181388, 1e-6 * 4.45764181388);
  // 972.366644341 / 1.87595867858 = 518.3305.
  EXPECT_NEAR(cell(k, "kcat_km"), 518.330523718, 1e-6 * 518.330523718);
  // Depends on the covariance of Km and Vmax. Their relative errors of 0.94 % and 0.46 % would
  // combine to about 5.4 if they were independent; the two estimates rise and fall together, which
  // brings it down to 2.84.
  EXPECT_NEAR(cell(k, "kcat_km_se"), 2.83713811769, 1e-6 * 2.83713811769);
  const std::string dr = table_of("ki.csv", "I", kD, kLogistic);
  // No --mechanism is given, so the run shows the default, competitive. Ki is IC50 / (1 + S/Km) =
  // 2.7914537974 / (1 + 10/5) = 0.9304846.
  const auto c = read_csv(
      run_batch_args({"-q", "-f", "csv", "--model", "dose-response", "--substrate", "10", "--km", "5,1", dr}).out);
  EXPECT_NEAR(cell(c, "ki"), 0.930484599135, 1e-6 * 0.930484599135);
  // --km 5,1 gives Km with its standard error. That error alone contributes (10/25)/3 = 13.3 % of
  // Ki, against 0.8 % from the IC50, so nearly all of the 0.124 comes from Km.
  EXPECT_NEAR(cell(c, "ki_se"), 0.124282510878, 1e-6 * 0.124282510878);
  EXPECT_NE(c.at(1).at(column(c.at(0), "ki_basis")).find("competitive"), std::string::npos);
  // By hand: noncompetitive Ki is the IC50 itself; uncompetitive at S = 10,
  // Km = 5 is IC50/(1 + Km/S) = IC50 * 2/3, its SE from the IC50's alone with Km exact.
  const auto n = read_csv(run_batch_args({"-q", "-f", "csv", "--model", "dose-response", "--mechanism",
                                          "noncompetitive", dr}).out);
  // No arithmetic separates the two here, so the cells are compared exactly.
  EXPECT_EQ(cell(n, "ki"), cell(n, "p3"));
  EXPECT_EQ(cell(n, "ki_se"), cell(n, "p3_se"));
  const auto u = read_csv(run_batch_args({"-q", "-f", "csv", "--model", "dose-response", "--mechanism",
                                          "uncompetitive", "--substrate", "10", "--km", "5", dr}).out);
  // Both columns come from the same run, so only the rounding of one multiplication is allowed
  // for.
  EXPECT_NEAR(cell(u, "ki"), cell(u, "p3") * 2 / 3, 1e-12 * cell(u, "p3"));
  EXPECT_NEAR(cell(u, "ki_se"), cell(u, "p3_se") * 2 / 3, 1e-12 * cell(u, "p3_se"));
  const fs::path record = scratch("record.json");
  const BatchRunResult text = run_batch_args(
      {"-q", "--record", record.string(), "--model", "dose-response", "--substrate", "10", "--km", "5,1", dr});
  // Opened after the run, which is what writes the record.
  std::ifstream in(record);
  std::stringstream doc;
  doc << in.rdbuf();
  EXPECT_NE(doc.str().find("\"model\": \"dose-response\""), std::string::npos) << doc.str();
  EXPECT_NE(doc.str().find("\"mechanism\": \"competitive\""), std::string::npos);
  EXPECT_NE(text.out.find("Ki = "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("delta method"), std::string::npos);
}

// Michaelis-Menten typed by the user fits to the same bits as model 1.
TEST(RateLawsBatch, TheFirstModelTypedAsAnEquationIsModelOneDigitForDigit) {
  const std::string table =
      table_of("mm.csv", "S", {0.5, 1, 2, 4, 8, 16}, {3.1, 4.9, 6.4, 8.1, 8.8, 9.6});
  // The same start and bounds for both runs. Without them each could begin from estimates of its
  // own, and the last digits would depend on the path taken.
  const std::vector<std::string> box{"--start", "P1=1,P2=10", "--lower", "P1=0.001,P2=0.01", "--upper",
                                     "P1=1000,P2=10000"};
  std::vector<std::string> builtin{"-q", "-f", "csv", "--model", "1"};
  std::vector<std::string> typed{"-q", "-f", "csv", "--equation", "v = P2*X1/(X1 + P1)", "--names", "Km,Vmax"};
  // Goes over pointers so that the two lists themselves are extended, not copies of them.
  for (auto* args : {&builtin, &typed}) {
    args->insert(args->end(), box.begin(), box.end());
    args->push_back(table);
  }
  const auto a = read_csv(run_batch_args(builtin).out);
  const auto b = read_csv(run_batch_args(typed).out);
  // The cells are compared as text, digit for digit. The model column is left out, since the two
  // runs are described differently.
  for (const char* name : {"p1", "p1_se", "p1_lo", "p1_hi", "p2", "p2_se", "ssr", "r_squared", "aicc", "ending"}) {
    EXPECT_EQ(a.at(1).at(column(a.at(0), name)), b.at(1).at(column(b.at(0), name))) << name;
  }
}

// The README's worked example: the shipped table by name and as an equation
// of one's own, against R's nls (substrate_inhibition_example.R).
TEST(RateLawsBatch, TheShippedExampleByNameAndAsAnEquation) {
  const std::string table = (fs::path(ORVELANT_SOURCE_DIR) / "examples" / "substrate_inhibition.csv").string();
  // Close to the values of the generated rows above but not equal to them: the shipped table has
  // its own reference.
  const std::vector<double> p{1.87574816179, 9.7232139004, 20.8186836118};
  const std::vector<double> se{0.0176316851087, 0.0444506019848, 0.196926457192};
  // The named law finds its own start, while the equation is told P1=1, P2=8, P3=30. Both have to
  // arrive at the same minimum.
  const std::vector<std::vector<std::string>> runs{
      {"-q", "-f", "csv", "--model", "substrate-inhibition", table},
      {"-q", "-f", "csv", "--equation", "v = P2*X1/(P1 + X1*(1 + X1/P3))", "--names", "Km,Vmax,Ksi", "--start",
       "P1=1,P2=8,P3=30", table}};
  for (const auto& args : runs) {
    const auto csv = read_csv(run_batch_args(args).out);
    for (std::size_t k = 0; k < p.size(); ++k) {
      const std::string name = "p" + std::to_string(k + 1);
      // args[4] is the law's name in the first run and the equation in the second, so a failure
      // shows which one it was.
      EXPECT_NEAR(cell(csv, name), p[k], 1e-6 * p[k]) << args[4] << " " << name;
      EXPECT_NEAR(cell(csv, name + "_se"), se[k], 1e-6 * se[k]) << args[4] << " " << name;
    }
    EXPECT_NEAR(cell(csv, "ssr"), 0.00140703356475, 1e-6 * 0.00140703356475);
  }
}

// A data file fitted with a user's equation starts from its own estimates
// and bounds, and gives model 1's digits; a law that reads other columns
// than the file has refuses it; the profile, --share by name and the
// weights take the law's parameters.
TEST(RateLawsBatch, DataFilesProfilesAndSharedFitsTakeTheChosenLaw) {
  const std::string dat = (fs::path(ORVELANT_SOURCE_DIR) / "examples" / "treated_enzyme_model1.dat").string();
  // No model is named, so the file's own is used.
  const auto own = read_csv(run_batch_args({"-q", "-f", "csv", dat}).out);
  // No --start is needed here, unlike for a plain table, because the data file brings its own
  // estimates.
  const auto typed = read_csv(run_batch_args({"-q", "-f", "csv", "--equation", "v = P2*X1/(X1 + P1)", dat}).out);
  for (const char* name : {"p1", "p2", "p1_se", "p2_se", "ssr"}) {
    EXPECT_EQ(own.at(1).at(column(own.at(0), name)), typed.at(1).at(column(typed.at(0), name))) << name;
  }
  const std::string mixed = (fs::path(ORVELANT_SOURCE_DIR) / "examples" / "mixed_model6.dat").string();
  const BatchRunResult wrong = run_batch_args({"-q", "--model", "substrate-inhibition", mixed});
  // Status 1 and not 2: the command is valid, and it is this file that cannot be used with the
  // law. The reason is part of the report on standard output.
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.out.find("its rows hold X1 to X2 (its model 6) where the model fitted reads X1"), std::string::npos)
      << wrong.out;

  const std::string table = table_of("shared.csv", "S", kS, kSubstrateInhibited);
  const auto profiled = read_csv(run_batch_args({"-q", "-f", "csv", "--model", "substrate-inhibition", "--profile",
                                                 table}).out);
  for (const char* side : {"p3_profile_lo", "p3_profile_hi"}) {
    const double v = cell(profiled, side);
    EXPECT_TRUE(std::isfinite(v)) << side;
    // A plausibility check, not a reference value: with a standard error near 0.197 both limits
    // have to lie within about 1 of Ksi.
    EXPECT_NEAR(v, cell(profiled, "p3"), 5 * cell(profiled, "p3_se")) << side;
  }
  // The same table twice makes two data sets, which is enough for a parameter to be shared between
  // them, here by its name.
  const BatchRunResult global =
      run_batch_args({"-q", "--model", "substrate-inhibition", "--global", "--share", "Ksi", table, table});
  EXPECT_EQ(global.status, 0) << global.err;
  EXPECT_NE(global.out.find("P3 (Ksi)"), std::string::npos) << global.out;
  EXPECT_NE(global.out.find("Model substrate-inhibition: SUBSTRATE INHIBITION MODEL"), std::string::npos);
  const BatchRunResult weighted = run_batch_args({"-q", "-f", "json", "--model", "substrate-inhibition", "--weight",
                                                  "y2", table});
  // A weighted fit has to run and still name the law's parameters.
  EXPECT_EQ(weighted.status, 0) << weighted.err;
  EXPECT_NE(weighted.out.find("\"meaning\": \"Ksi\""), std::string::npos) << weighted.out;
}

TEST(RateLawsBatch, BadModelsAreUsageErrors) {
  const std::string table = table_of("usage.csv", "S", kS, kSubstrateInhibited);
  struct Case {
    std::vector<std::string> args;
    // A part of the error text that is particular to the mistake, so one usage error cannot stand
    // in for another.
    std::string message;
  };
  // Positions count from 1 and include the "v = " in front, so KM in the first equation starts at
  // character 12. The run of 600 plus signs is there to pass the limit of 512 characters.
  const std::vector<Case> cases{
      {{"--equation", "v = P2*X1/(KM + X1)"}, "unknown name \"KM\" at character 12"},
      {{"--equation", "v = P2*X1/((P1 + X1)"}, "unbalanced parentheses: 1 \"(\" not closed"},
      {{"--equation", "v = P2*X1)/(P1 + X1)"}, "the \")\" at character 10 closes no \"(\""},
      {{"--equation", "v = P9*X1/(P1 + X1)"}, "at most 8 parameters"},
      {{"--equation", "v = P2*X1/(P1 + X1)", "--names", "Km"}, "--names gives 1 name where the equation has 2"},
      {{"--equation", "v = P2*X1/(1e-3 + X1)"}, "exponent notation"},
      {{"--equation", "v = P2*X1/(P1 + X1) +"}, "an operator lacks an operand"},
      {{"--equation", "v = P2*X1/(P1 + X1) K"}, "unknown name \"K\""},
      {{"--equation", "v = P2*X1/(P1 X1)"}, "Missing operator"},
      {{"--equation", "v = P3*X1/(P1 + X1)"}, "P2 is not in the equation"},
      {{"--equation", "v = C1*P2*X1/(P1 + X1)"}, "give it with --const C1=VALUE"},
      {{"--equation", "v = P1*X1" + std::string(600, '+') + "X1"}, "longer than 512 characters"},
      {{"--model", "tight-binding"}, "needs the active enzyme concentration"},
      {{"--model", "michaelis"}, "--model \"michaelis\" is no model"},
      {{"--model", "7"}, "is no model"},
      {{"--model", "dose-response", "--mechanism", "mixed"}, "--mechanism \"mixed\" is not competitive"},
      {{"--model", "dose-response", "--substrate", "10"}, "--substrate and --km go together"},
      {{"--model", "dose-response", "--km", "5,-1", "--substrate", "1"}, "--km \"5,-1\" is not KM"},
      {{"--model", "1", "--equation", "v = P1*X1"}, "cannot be combined"},
  };
  // The table is a valid one throughout, so a refusal has to come from the options.
  for (const Case& c : cases) {
    std::vector<std::string> args{"-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(table);
    const BatchRunResult r = run_batch_args(args);
    // Status 2 marks a mistake in the command, as opposed to status 1 for a file or table that
    // could not be fitted.
    EXPECT_EQ(r.status, 2) << c.args.back() << "\n" << r.out;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // A user's equation without its estimates is refused for the table.
  const BatchRunResult no_start = run_batch_args({"-q", "--equation", "v = P2*X1/(P1 + X1)", table});
  // Not a usage error, because the same command works on a data file that brings its estimates; it
  // is refused for this table, with status 1 and the reason on standard output.
  EXPECT_EQ(no_start.status, 1);
  EXPECT_NE(no_start.out.find("P1 has no initial estimate"), std::string::npos) << no_start.out;
}

}  // namespace
}  // namespace orvelant::testing
