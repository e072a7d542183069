// Profile-likelihood limits: the root search on curves with known crossings,
// the Puromycin limits against values computed outside this program, open
// sides at a bound, and the warnings in every format.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "batch/batch_support.hpp"
#include "batch/fit_warnings.hpp"
#include "batch/profile.hpp"
#include "support/test_support.hpp"

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;
using batch::ProfileSide;
using batch::SideKind;

// ORVELANT_SOURCE_DIR has to be defined by the build. Paths made from it find the data files
// whatever folder the tests are started in.
const fs::path kExamples = fs::path(ORVELANT_SOURCE_DIR) / "examples";
const fs::path kFixtures = fs::path(ORVELANT_SOURCE_DIR) / "tests" / "batch" / "fixtures";

// The allowance scales with the expected value, so an expected 0 accepts nothing but an exact 0. A
// NaN on either side makes the comparison false, which counts as not close.
bool close_relative(double x, double expected, double rel) {
  return std::fabs(x - expected) <= rel * std::fabs(expected);
}

// ---- The root search on curves whose crossings are known in closed form.

struct CurveCase {
  // The text goes into the trace, so a failed check says which curve it came from.
  std::string what;
  // Stands in for the refit that gives a real profile its sum of squares, which makes the
  // crossings computable by hand.
  std::function<double(double)> ssr;
  // The cases are filled in by position and these seven are all doubles, so two values swapped in
  // a case would still compile. The order is start of the search, sum of squares there, first
  // step, lower and upper bound, level to cross.
  double fitted, ssr_min, step, lo, hi, threshold;
  // For a Failed side the value is a placeholder: the test compares values for Limit and Bound
  // only.
  ProfileSide expect_lo, expect_hi;
};

// Gives one curve a jump from 10 straight to infinity, which has to count as lying above the
// threshold.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each case has a minimum of 10 and a threshold of 15, so a curve crosses where it has risen by 5.
// The cases differ in shape, first step and bounds.
std::vector<CurveCase> curve_cases() {
  // The minimum of 10 is at x = 2, the fitted value of the cases that use it. With the upper bound
  // at 2.5 it reaches only 10 + 4 * 0.25 = 11, so that side ends on the bound.
  auto parabola = [](double x) { return 10.0 + 4.0 * (x - 2.0) * (x - 2.0); };
  // 10 + 4 (x - 2)^2 = 15 at x = 2 -+ sqrt(5/4).
  const double half = std::sqrt(1.25);
  // sqrt(1.25) is about 1.1180, which puts the limits at about 0.8820 and 3.1180.
  const ProfileSide plo{SideKind::Limit, 2.0 - half}, phi{SideKind::Limit, 2.0 + half};
  // The rise is 5 where ln(x/2) is -1 or 1, so the limits are 2/e = 0.7358 and 2e = 5.4366, at
  // unequal distances from 2. The logarithm needs x above 0, hence the lower bound of 1e-3 in its
  // case.
  auto logs = [](double x) { return 10.0 + 5.0 * std::log(x / 2.0) * std::log(x / 2.0); };
  // Two curves separate a jump from a missing value. Infinity past 3 is a crossing, so the limit
  // is 3.0, while NaN past 2.5 tells nothing about the threshold and the side is Failed. The last
  // parabola, 10 + 5 (x - 1)^2, meets 15 at 0 and 2, which puts a limit where a relative tolerance
  // alone would shrink to nothing.
  return {
      {"parabola, a few doublings", parabola, 2.0, 10.0, 0.3, -100.0, 100.0, 15.0, plo, phi},
      {"parabola, a tiny first step", parabola, 2.0, 10.0, 1e-7, -100.0, 100.0, 15.0, plo, phi},
      {"parabola, a first step too small to get there: the bound is tried", parabola, 2.0, 10.0, 1e-12, -100.0, 100.0,
       15.0, plo, phi},
      {"parabola, a first step past both bounds", parabola, 2.0, 10.0, 500.0, -100.0, 100.0, 15.0, plo, phi},
      {"skewed: ln(x/2) = -+1",
       logs,
       2.0,
       10.0,
       0.5,
       1e-3,
       1e3,
       15.0,
       {SideKind::Limit, 2.0 / std::exp(1.0)},
       {SideKind::Limit, 2.0 * std::exp(1.0)}},
      {"the upper bound before the threshold",
       parabola,
       2.0,
       10.0,
       0.3,
       -100.0,
       2.5,
       15.0,
       plo,
       {SideKind::Bound, 2.5}},
      {"fitted on its lower bound", parabola, 2.0, 10.0, 0.3, 2.0, 100.0, 15.0, {SideKind::Bound, 2.0}, phi},
      {"flat: both sides open",
       [](double) { return 10.0; },
       2.0,
       10.0,
       0.3,
       1.0,
       7.0,
       15.0,
       {SideKind::Bound, 1.0},
       {SideKind::Bound, 7.0}},
      {"an infinite sum of squares past 3",
       [](double x) { return x < 3.0 ? 10.0 : kInf; },
       2.0,
       10.0,
       0.3,
       -100.0,
       100.0,
       15.0,
       {SideKind::Bound, -100.0},
       {SideKind::Limit, 3.0}},
      {"no sum of squares past 2.5",
       [](double x) { return x < 2.5 ? 10.0 : std::nan(""); },
       2.0,
       10.0,
       0.3,
       0.0,
       100.0,
       15.0,
       {SideKind::Bound, 0.0},
       {SideKind::Failed, 2.6}},
      {"a limit at zero",
       [](double x) { return 10.0 + 5.0 * (x - 1.0) * (x - 1.0); },
       1.0,
       10.0,
       0.3,
       -100.0,
       100.0,
       15.0,
       {SideKind::Limit, 0.0},
       {SideKind::Limit, 2.0}},
  };
}

TEST(ProfileSide, FindsTheCrossingNeverPastTheBound) {
  for (const CurveCase& c : curve_cases()) {
    SCOPED_TRACE(c.what);
    // Holds each x the search asks for. It serves two checks: the length against the reported
    // count of refits, and the values against the bounds.
    std::vector<double> tried;
    auto ssr_at = [&](double x) {
      tried.push_back(x);
      return c.ssr(x);
    };
    // false searches down towards c.lo and true up towards c.hi, from the same fitted value.
    for (bool upward : {false, true}) {
      // Emptied for each side because refits starts again from 0 as well; the two are compared
      // below.
      tried.clear();
      int refits = 0;
      const double bound = upward ? c.hi : c.lo;
      const ProfileSide got =
          batch::profile_side(ssr_at, c.fitted, c.ssr_min, c.step, upward, bound, c.threshold, refits);
      const ProfileSide& want = upward ? c.expect_hi : c.expect_lo;
      SCOPED_TRACE(upward ? "upper side" : "lower side");
      EXPECT_EQ(got.kind, want.kind);
      // A refit is the costly step of a real profile, so the count handed back has to match the
      // calls made, neither more nor fewer.
      EXPECT_EQ(refits, static_cast<int>(tried.size()));
      // The bounds hold for trial points too, not just for the answer. With a first step of 500
      // from 2 the search has to stop at -100 or 100 before it evaluates the curve.
      for (double x : tried) {
        EXPECT_GE(x, c.lo);
        EXPECT_LE(x, c.hi);
      }
      // For the limit at 0 the allowance is 1e-6 * 1e-3 * 0.3 = 3e-10, because the floor taken
      // from the step replaces the zero value. For the limit at 0.8820 it is about 8.8e-7.
      if (got.kind == SideKind::Limit) {
        // The relative tolerance of the search; an absolute one near zero.
        EXPECT_LE(std::fabs(got.value - want.value), 1e-6 * std::max(std::fabs(want.value), 1e-3 * c.step))
            << got.value;
      } else if (got.kind == SideKind::Bound) {
        // Exact equality is meant: the bound itself has to come back, not a number reached by
        // adding up steps.
        EXPECT_EQ(got.value, want.value);
      }
      // With the fitted value already on its lower bound of 2.0 there is no room to search, so the
      // answer has to come without a single refit.
      if (want.kind == SideKind::Bound && want.value == c.fitted) {
        EXPECT_EQ(refits, 0);
      }
    }
  }
}

// ---- Puromycin: the limits against values computed outside this program.

// Computed independently of this program (tests/batch/profile_reference.py):
// for a fixed Km the Michaelis-Menten model is linear in Vmax, so the profile
// sum of squares of Km has a closed form; for a fixed Vmax the sum of squares
// was minimised over Km by a grid and golden sections; t came from the
// Student density integrated by Simpson's rule, and each crossing from
// bisection.
struct Reference {
  std::string file;
  // In the output P1 is Km and P2 is Vmax, and the limits are listed in that order.
  double km_lo, km_hi, vmax_lo, vmax_hi;
};

// Its paths use kExamples and kFixtures, which are initialised at run time in the order of their
// definitions. It therefore has to stay below them.
const std::vector<Reference> kPuromycin{
    {(kExamples / "treated_enzyme_model1.dat").string(), 0.04692034204, 0.08615691343, 197.3019329, 229.2890551},
    {(kFixtures / "untreated_enzyme_model1.dat").string(), 0.03136687063, 0.0700571145, 145.6366789, 176.5437564},
};

// Half a unit of the fourth significant digit.
double four_digits(double v) { return 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 3); }

// Runs both data files through the CSV and JSON formats and holds the four limits of each against
// the reference, then against each other.
TEST(ProfileLimits, PuromycinAgreesWithAnIndependentComputation) {
  for (const Reference& ref : kPuromycin) {
    SCOPED_TRACE(ref.file);
    const BatchRunResult csv = run_batch_args({"--profile", "-f", "csv", ref.file});
    const BatchRunResult json = run_batch_args({"--profile", "-f", "json", ref.file});
    ASSERT_EQ(csv.status, 0);
    const auto rows = read_csv(csv.out);
    // The header is row 0 and the single file gives row 1. The assertion stops the test before
    // rows[1] is read from a shorter table.
    ASSERT_EQ(rows.size(), 2u);
    // The JSON output is an array with one element per file, and the parameters in it are in the
    // order P1, P2.
    const nlohmann::json params = nlohmann::json::parse(json.out)[0]["parameters"];
    const std::vector<std::pair<std::string, double>> limits{{"p1_profile_lo", ref.km_lo},
                                                             {"p1_profile_hi", ref.km_hi},
                                                             {"p2_profile_lo", ref.vmax_lo},
                                                             {"p2_profile_hi", ref.vmax_hi}};
    // The list alternates lower and upper, parameter by parameter. Thus i = 2 reads params[1] and
    // its lower limit, which is Vmax's.
    for (std::size_t i = 0; i < limits.size(); ++i) {
      const auto& [name, expected] = limits[i];
      SCOPED_TRACE(name);
      const double got = std::stod(rows[1][column(rows[0], name)]);
      // For 0.0469 the power of ten is -2, so the allowance is 0.5 * 10^-5 = 5e-6; for 197.3 it is
      // 0.5 * 10^-1 = 0.05.
      EXPECT_LE(std::fabs(got - expected), four_digits(expected)) << got;
      // Closer still: the search stops at a relative 1e-6.
      EXPECT_TRUE(close_relative(got, expected, 1e-6)) << got;
      // Compared without a tolerance: once parsed, the JSON number and the CSV cell have to be the
      // same double.
      EXPECT_EQ(params[i / 2][i % 2 ? "profile_hi95" : "profile_lo95"].get<double>(), got);
    }
    // Km's profile interval leans upwards: both limits lie above the asymptotic ones.
    EXPECT_GT(std::stod(rows[1][column(rows[0], "p1_profile_lo")]), std::stod(rows[1][column(rows[0], "p1_lo")]));
    EXPECT_GT(std::stod(rows[1][column(rows[0], "p1_profile_hi")]), std::stod(rows[1][column(rows[0], "p1_hi")]));
    // A well-behaved fit has to leave the cell empty, so the profile adds no warning of its own.
    EXPECT_EQ(rows[1][column(rows[0], "warnings")], "");
  }
}

// Runs the same file with and without --profile. Everything but the last newline of the plain
// report has to reappear unchanged, with the new section between it and the closing blank line.
TEST(ProfileLimits, TextShowsBothLimitsSideBySideAfterTheLegend) {
  const std::string file = (kExamples / "treated_enzyme_model1.dat").string();
  const BatchRunResult plain = run_batch_args({file});
  const BatchRunResult text = run_batch_args({"--profile", file});
  ASSERT_EQ(text.status, 0);
  // The stretch shared with the interactive screen is untouched.
  const std::string shared = plain.out.substr(0, plain.out.size() - 1);
  // An assertion because the next check cuts text.out at shared.size(), and substr throws when the
  // string is shorter than that.
  ASSERT_EQ(text.out.substr(0, shared.size()), shared);
  // The profile limits are those of kPuromycin cut to six digits: 0.04692034204 is shown as
  // 0.469203E-01.
  EXPECT_EQ(text.out.substr(shared.size()),
            "\n Asymptotic and profile-likelihood 95% CL:\n"
            "   P(1)  asymptotic [0.456713E-01, 0.825712E-01]  profile [0.469203E-01, 0.861569E-01]\n"
            "   P(2)  asymptotic [0.197205E+03, 0.228162E+03]  profile [0.197302E+03, 0.229289E+03]\n"
            // 12 rows, 2 parameters: R's qt(0.975, 10) is 2.228139; the report's table has 2.228.
            "   t: asymptotic 2.228 (table, 10 df), profile 2.228139 (exact, 10 df)\n"
            "\n");
}

// The two kinds of limit use slightly different t values, 2.228 and 2.2281389, so the output has
// to say which belongs to which.
TEST(ProfileLimits, JsonSaysWhichTEachKindOfLimitUsed) {
  const std::string file = (kExamples / "treated_enzyme_model1.dat").string();
  const nlohmann::json j = nlohmann::json::parse(run_batch_args({"--profile", "-f", "json", file}).out)[0];
  EXPECT_EQ(j["t"]["asymptotic"]["from"], "table");
  EXPECT_EQ(j["t"]["asymptotic"]["value"], 2.228);
  EXPECT_EQ(j["t"]["asymptotic"]["dof"], 10);
  EXPECT_EQ(j["t"]["profile"]["from"], "exact");
  EXPECT_NEAR(j["t"]["profile"]["value"].get<double>(), 2.2281389, 1e-7);  // R: qt(0.975, 10)
  EXPECT_EQ(j["t"]["profile"]["dof"], 10);
  // Without the profile only the asymptotic limits are there, and no t is said.
  const nlohmann::json plain = nlohmann::json::parse(run_batch_args({"-f", "json", file}).out)[0];
  // The key has to be absent altogether, not present with a null.
  EXPECT_FALSE(plain.contains("t"));
}

// The combination is refused with status 2 before anything reaches standard output, so a reader of
// CSV or JSON gets no partial document.
TEST(ProfileLimits, WithCompareIsAUsageError) {
  const std::string file = (kExamples / "treated_enzyme_model1.dat").string();
  for (const std::string& format : {"text", "csv", "json"}) {
    const BatchRunResult r = run_batch_args({"--compare", "--profile", "-f", format, file});
    EXPECT_EQ(r.status, 2) << format;
    EXPECT_EQ(r.out, "") << format;
    // rfind with position 0 can match only at the start of the string, so this checks that the
    // error begins with the message.
    EXPECT_EQ(r.err.rfind("orvelant-batch: --profile and --compare cannot be combined", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nRun with --help for more information.\n"), std::string::npos) << r.err;
  }
}

// ---- Fixtures that must raise warnings.

TEST(ProfileWarnings, AParameterAtItsBoundHasAnOpenSide) {
  const std::string file = (kFixtures / "km_at_lower_bound_model1.dat").string();
  const auto rows = read_csv(run_batch_args({"--profile", "-f", "csv", file}).out);
  ASSERT_EQ(rows.size(), 2u);
  const auto& r = rows[1];
  // The open side: no number in its cell, its own column says it is open.
  EXPECT_EQ(r[column(rows[0], "p1_profile_lo")], "");
  // The column of its own tells an open side from a cell that is empty because there was no
  // profile.
  EXPECT_EQ(r[column(rows[0], "p1_profile_lo_open")], "1");
  EXPECT_EQ(r[column(rows[0], "p1_profile_hi_open")], "0");
  EXPECT_EQ(r[column(rows[0], "p2_profile_lo_open")], "0");
  EXPECT_EQ(r[column(rows[0], "p2_profile_hi_open")], "0");
  EXPECT_NE(r[column(rows[0], "warnings")].find("the profile of P1 is open below"), std::string::npos);
  const double km = std::stod(r[column(rows[0], "p1")]);
  // One open side must not spoil the other: the upper limit is still a number above the estimate.
  EXPECT_GT(std::stod(r[column(rows[0], "p1_profile_hi")]), km);
  // Vmax has a closed interval around its value.
  const double vmax = std::stod(r[column(rows[0], "p2")]);
  EXPECT_LT(std::stod(r[column(rows[0], "p2_profile_lo")]), vmax);
  EXPECT_GT(std::stod(r[column(rows[0], "p2_profile_hi")]), vmax);
  EXPECT_NE(r[column(rows[0], "warnings")].find("P1 is at its lower bound"), std::string::npos);

  const nlohmann::json j = nlohmann::json::parse(run_batch_args({"--profile", "-f", "json", file}).out)[0];
  // null is the JSON counterpart of the empty CSV cell, and the flag beside it gives the reason.
  EXPECT_TRUE(j["parameters"][0]["profile_lo95"].is_null());
  EXPECT_EQ(j["parameters"][0]["profile_lo95_open"], true);
  EXPECT_EQ(j["parameters"][0]["profile_hi95_open"], false);
  EXPECT_TRUE(j["parameters"][0]["profile_hi95"].is_number());
  // Index 0 also fixes the order: the bound warning comes ahead of the one about the open profile.
  EXPECT_EQ(j["warnings"][0], "P1 is at its lower bound");

  const std::string text = run_batch_args({"--profile", file}).out;
  // The word is padded to 12 characters, the width of a number such as 0.469203E-01, so the
  // columns stay aligned.
  EXPECT_NE(text.find("  profile [       bound, "), std::string::npos) << text;
  EXPECT_NE(text.find("\n Warnings:\n   P1 is at its lower bound\n"), std::string::npos) << text;
}

// The correlation warning comes from the fit itself, so it has to read the same in three formats
// whether or not a profile is computed.
TEST(ProfileWarnings, CorrelatedParametersAreNamedWithOrWithoutProfile) {
  const std::string file = (kFixtures / "km_vmax_correlated_model1.dat").string();
  const std::string warning = "P1 and P2 are correlated with r = 0.9998";
  for (bool profile : {false, true}) {
    SCOPED_TRACE(profile ? "--profile" : "no --profile");
    std::vector<std::string> args{file};
    if (profile) args.insert(args.begin(), "--profile");
    // Puts the format in front of the shared arguments, so that the three runs differ in nothing
    // else.
    auto with_format = [&](const std::string& f) {
      std::vector<std::string> a{"-f", f};
      a.insert(a.end(), args.begin(), args.end());
      return run_batch_args(a);
    };
    const auto rows = read_csv(with_format("csv").out);
    ASSERT_EQ(rows.size(), 2u);
    // The whole cell is compared, so no second warning may stand beside this one, with the profile
    // or without.
    EXPECT_EQ(rows[1][column(rows[0], "warnings")], warning);
    EXPECT_EQ(rows[1][column(rows[0], "message")], "");
    const nlohmann::json j = nlohmann::json::parse(with_format("json").out)[0];
    EXPECT_EQ(j["warnings"], nlohmann::json::array({warning}));
    const std::string text = with_format("text").out;
    EXPECT_TRUE(text.ends_with("\n Warnings:\n   " + warning + "\n\n")) << text;
    EXPECT_EQ(text.find("profile-likelihood") != std::string::npos, profile);
    for (const std::string side : {"lo", "hi"}) {
      // Read in both runs: without --profile the cells are empty, with it both are filled.
      const std::string cell = rows[1][column(rows[0], "p1_profile_" + side)];
      EXPECT_EQ(cell.empty(), !profile) << cell;
      // j is const, and on a const nlohmann::json object operator[] may be used only with a key
      // that exists. The key is thus expected in both runs, holding null when no profile was asked
      // for.
      EXPECT_EQ(j["parameters"][0]["profile_" + side + "95"].is_null(), !profile);
    }
  }
}

// Puts a file that cannot be fitted beside a good one with two parameters, to see both reasons for
// an empty cell in one table.
TEST(ProfileLimits, CellsAreEmptyWhereThereIsNoParameterOrNoFit) {
  TempDir dir;
  dir.write("bad.dat", "x\n");
  const auto rows = read_csv(run_batch_args({"--profile", "-f", "csv", (dir.path() / "bad.dat").string(),
                                             (kExamples / "treated_enzyme_model1.dat").string()})
                                 .out);
  // The header, then one row per file in the order given, so rows[1] is bad.dat and rows[2] the
  // fitted example.
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<std::string>& h = rows[0];
  // After p4_hi and before message, in this order.
  const std::vector<std::string> tail(h.begin() + static_cast<std::ptrdiff_t>(column(h, "p4_hi")) + 1, h.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "p1_profile_lo", "p1_profile_hi", "p1_profile_lo_open", "p1_profile_hi_open",
                      "p2_profile_lo", "p2_profile_hi", "p2_profile_lo_open", "p2_profile_hi_open",
                      "p3_profile_lo", "p3_profile_hi", "p3_profile_lo_open", "p3_profile_hi_open",
                      "p4_profile_lo", "p4_profile_hi", "p4_profile_lo_open", "p4_profile_hi_open",
                      "warnings", "message"}));
  // With no fit even the open flag is empty: a "0" would claim a closed side.
  for (const std::string c : {"p1_profile_lo", "p2_profile_hi", "p1_profile_lo_open", "warnings"}) {
    EXPECT_EQ(rows[1][column(h, c)], "");
  }
  // The model has two parameters, so the columns of P3 and P4 are there but hold nothing, flags
  // included.
  for (const std::string c : {"p3_profile_lo", "p3_profile_hi", "p4_profile_lo", "p4_profile_hi",
                              "p3_profile_lo_open", "p4_profile_hi_open"}) {
    EXPECT_EQ(rows[2][column(h, c)], "");
  }
  EXPECT_NE(rows[2][column(h, "p1_profile_lo")], "");
  EXPECT_EQ(rows[2][column(h, "p1_profile_lo_open")], "0");
}

// Parallel jobs may finish in a different order from run to run, so equal bytes require that the
// output follow the order of the files and not of completion.
TEST(ProfileLimits, SameBytesForEveryJobCount) {
  TempDir dir;
  for (const fs::path& folder : {kExamples, kFixtures}) {
    for (const auto& e : fs::directory_iterator(folder)) {
      // Stored under the file name alone, so the names have to differ between the two folders.
      if (e.path().extension() == ".dat") dir.write(e.path().filename().string(), read_file(e.path()));
    }
  }
  for (const std::string format : {"text", "csv", "json"}) {
    SCOPED_TRACE(format);
    const BatchRunResult one = run_batch_args({"--profile", "-f", format, "-j", "1", dir.path().string()});
    const BatchRunResult eight = run_batch_args({"--profile", "-f", format, "-j", "8", dir.path().string()});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out, eight.out);
  }
}

// ---- Each warning's rule, on outcomes made by hand.

struct WarningCase {
  std::string what;
  // Indexed by parameter, P1 first; se[k] is the standard error of params[k].
  std::vector<double> params, se;
  double r;  // correlation of P1 and P2
  // A 1 marks a parameter that has to be reported as masked.
  std::vector<int> frozen;
  FitEnding ending;
  bool abandoned;
  // The texts in the order they have to appear; an empty list requires silence.
  std::vector<std::string> expected;
  // Has a default and comes last, so that cases without intervals can leave it out of their
  // positional list.
  std::vector<double> cl = {};  // 95 % half-widths; none: no interval to judge
};

TEST(ProfileWarnings, EachRuleAndItsEdge) {
  // Both parameters bounded by [0, 10]: at a bound within 1e-6 of 1 at 0 and
  // within 1e-6 of 10 at 10.
  const std::vector<WarningCase> cases{
      {"nothing to say", {5, 5}, {1, 1}, 0.5, {0, 0}, FitEnding::Converged, false, {}},
      {"within 1e-6 of the lower bound 0",
       {1e-6, 5},
       {1e-7, 1},
       0.5,
       {0, 0},
       FitEnding::Converged,
       false,
       {"P1 is at its lower bound"}},
      {"just beyond", {1.1e-6, 10 - 1.1e-5}, {1e-7, 1}, 0.5, {0, 0}, FitEnding::Converged, false, {}},
      // 0.05 % of the span from the bound: many standard errors away, no alarm.
      {"near the bound but far in standard errors", {0.005, 5}, {0.0001, 1}, 0.5, {0, 0}, FitEnding::Converged,
       false, {}, {0.0002, 2}},
      {"at the upper bound", {5, 10 - 0.9e-5}, {1, 1}, 0.5, {0, 0}, FitEnding::Converged, false,
       {"P2 is at its upper bound"}},
      {"intervals that cross a bound",
       {0.5, 9},
       {0.3, 0.6},
       0.5,
       {0, 0},
       FitEnding::Converged,
       false,
       {"the 95 % interval of P1 crosses its lower bound: use the profile limits",
        "the 95 % interval of P2 crosses its upper bound: use the profile limits"},
       {0.6, 1.2}},
      {"an interval that ends on the bound does not cross it", {0.5, 9}, {0.25, 0.5}, 0.5, {0, 0},
       FitEnding::Converged, false, {}, {0.5, 1}},
      {"masked as insensitive",
       {5, 5},
       {1, 1},
       0.5,
       {0, 1},
       FitEnding::Converged,
       false,
       {"P2 is masked as insensitive"}},
      {"r of 0.99 is not beyond", {5, 5}, {1, 1}, 0.99, {0, 0}, FitEnding::Converged, false, {}},
      {"r beyond -0.99",
       {5, 5},
       {1, 1},
       -0.99512,
       {0, 0},
       FitEnding::Converged,
       false,
       {"P1 and P2 are correlated with r = -0.9951"}},
      {"an error equal to its value is not larger",
       {5, 5},
       {5, 5.0001},
       0.5,
       {0, 0},
       FitEnding::Converged,
       false,
       {"the standard error of P2 is larger than its value"}},
      {"below the lower bound is at it; a negative value's error",
       {5, -2},
       {1, 3},
       0.5,
       {0, 0},
       FitEnding::Converged,
       false,
       {"P2 is at its lower bound", "the standard error of P2 is larger than its value"}},
      {"a stop",
       {5, 5},
       {1, 1},
       0.5,
       {0, 0},
       FitEnding::LambdaTooLarge,
       false,
       {"the fit stopped without converging (lambda_too_large)"}},
      {"the pass limit",
       {5, 5},
       {1, 1},
       0.5,
       {0, 0},
       FitEnding::PassLimit,
       false,
       {"the fit stopped without converging (pass_limit)"}},
      {"abandoned: no errors or correlations to judge",
       {5, 5},
       {99999.999999, 99999.999999},
       0.0,
       {0, 0},
       FitEnding::Converged,
       true,
       {"the error analysis was abandoned: its matrix could not be inverted"}},
      {"all at once, in a fixed order",
       {0, 10},
       {1, 20},
       0.999,
       {1, 0},
       FitEnding::NaNSensitivity,
       false,
       {"P1 is at its lower bound", "P2 is at its upper bound", "P1 is masked as insensitive",
        "P1 and P2 are correlated with r = 0.999", "the standard error of P1 is larger than its value",
        "the standard error of P2 is larger than its value", "the fit stopped without converging (nan_sensitivity)"}},
  };
  // The interval cases by number: 0.5 - 0.6 = -0.1 and 9 + 1.2 = 10.2 leave [0, 10], while 0.5 -
  // 0.5 = 0 and 9 + 1 = 10 just touch it and give no warning.
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Nothing is fitted here. The rules see just the fields filled in below, which allows values
    // that sit exactly on an edge.
    batch::FileOutcome o;
    o.fitted = true;
    o.mb.reset(2, std::vector<double>{0, 0}, std::vector<double>{10, 10});
    o.result.fit.params = c.params;
    // Stays at 1 for both parameters even in the masked cases, so that warning has to come from
    // frozen.
    o.result.fit.pmask = {1, 1};
    o.result.fit.frozen = c.frozen;
    o.result.fit.ending = c.ending;
    o.result.errors.abandoned = c.abandoned;
    o.result.errors.separ = c.se;
    o.result.errors.clpar = c.cl;
    // In the abandoned case corrmat is left as constructed, so the rules have to look at the flag
    // before they read an element of it.
    if (!c.abandoned) {
      o.result.errors.corrmat = Matrix(2, 2);
      o.result.errors.corrmat(0, 0) = o.result.errors.corrmat(1, 1) = 1.0;
      o.result.errors.corrmat(1, 0) = c.r;
      // The upper triangle is not the one the report prints.
      o.result.errors.corrmat(0, 1) = 0.0;
    }
    // Comparing whole lists checks the wording, the order and that no further rule spoke up.
    EXPECT_EQ(batch::fit_warnings(o), c.expected);
  }
  // An outcome that was not fitted has its message but no warnings, since there is no fit to
  // judge.
  batch::FileOutcome refused;
  refused.message = "the file is empty";
  EXPECT_TRUE(batch::fit_warnings(refused).empty());
}

TEST(ProfileWarnings, NoDegreesOfFreedomAndExactFits) {
  struct Case {
    const char* what;
    // Set against the two parameters: 2 rows leave 2 - 2 = 0 degrees of freedom, 4 rows leave 2.
    int rows;
    double ssr;
    std::vector<std::string> expected;
  };
  // Rates 3 and 4 in every row: the sum of their squares is 25 per two rows.
  const Case cases[] = {
      {"as many rows as parameters", 2, 0.0, {"no residual degrees of freedom are left: the standard errors are only floors"}},
      {"an exact fit", 4, 0.0, {"the fit is exact: the standard errors are only floors"}},
      {"exact to 1e-20 of the squared rates", 4, 49e-20, {"the fit is exact: the standard errors are only floors"}},
      {"beyond it", 4, 51e-20, {}},
  };
  // Four rows have squares 9 + 16 + 9 + 16 = 50, so the edge lies at 50 * 1e-20 = 50e-20: 49e-20
  // counts as exact, 51e-20 does not. The case with two rows also has a sum of 0 but expects the
  // degrees of freedom warning alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    batch::FileOutcome o;
    o.fitted = true;
    o.mb.reset(2, std::vector<double>{0, 0}, std::vector<double>{10, 10});
    // Only the rates are filled in, which is enough to count the rows and to scale the sum of
    // squares.
    for (int i = 0; i < c.rows; ++i) o.read.rows.y.push_back(i % 2 ? 4.0 : 3.0);
    o.result.stats.ssr = c.ssr;
    o.result.fit.params = {5, 5};
    o.result.fit.pmask = {1, 1};
    o.result.fit.frozen = {0, 0};
    o.result.fit.ending = FitEnding::Converged;
    // Errors of 1 on estimates of 5, halfway between the bounds, keep the other rules quiet.
    o.result.errors.separ = {1, 1};
    o.result.errors.corrmat = Matrix(2, 2);
    EXPECT_EQ(batch::fit_warnings(o), c.expected);
  }
}

}  // namespace
}  // namespace orvelant::testing
