// Fits whose minimum lies on a bound, finished by the batch program: the
// reported fit reaches the bounded minimum, says which parameters it holds,
// and the interactive stretch above it stays the fit as it ended.
// The minima come from bound_minima_reference.R (R's nls, port algorithm).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_fit.hpp"
#include "batch/compare.hpp"
#include "batch/fit_warnings.hpp"
#include "batch/polish.hpp"
#include "fit/bound_polish.hpp"
#include "support/model_fixture.hpp"
#include "support/test_support.hpp"

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;
using batch::DataSource;
using batch::FileOutcome;

const fs::path kSource = fs::path(ORVELANT_SOURCE_DIR);

// The file with its estimate and bound lines replaced.
std::string with_lines(const std::string& file, const std::string& start, const std::string& lo, const std::string& hi) {
  std::istringstream in(read_file(kSource / file));
  std::string out, line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (n == 2 && !start.empty()) line = start;
    if (n == 3 && !lo.empty()) line = lo;
    if (n == 4 && !hi.empty()) line = hi;
    out += line + "\n";
  }
  return out;
}

struct BoundCase {
  const char* what;
  const char* file;
  const char* start;  // empty: the file's line
  const char* lo;
  const char* hi;
  double ssr;
  std::vector<double> params;
  const char* held;
};

TEST(BoundPolish, OwnFitsReachTheBoundedMinimum) {
  const BoundCase cases[] = {
      {"Km wanted below its lower bound", "tests/batch/fixtures/km_at_lower_bound_model1.dat", "", "", "",
       1320.989301, {0.5, 119.3886511}, "P1"},
      {"treated enzyme, Vmax at its upper bound", "examples/treated_enzyme_model1.dat", "0.1, 150", "0.001, 1",
       "1, 190", 2531.531358, {0.04485481834, 190}, "P2"},
      {"treated enzyme, Km at its upper bound", "examples/treated_enzyme_model1.dat", "0.04, 200", "0.001, 1",
       "0.05, 10000", 1577.061013, {0.05, 203.015301}, "P1"},
      {"treated enzyme, Km and Vmax at their bounds", "examples/treated_enzyme_model1.dat", "0.1, 150", "0.08, 1",
       "1, 200", 4235.265693, {0.08, 200}, "P1, P2"},
      {"Hill, n at its upper bound", "examples/hill_model2.dat", "3, 100, 1", "0.01, 1, 0.1", "100, 1000, 2",
       128.1922287, {2.413469882, 117.641974, 2}, "P3"},
      {"Hill, K at its lower bound", "examples/hill_model2.dat", "3, 100, 1", "3, 1, 0.1", "100, 1000, 10",
       553.8569504, {3, 128.7628045, 1.700655853}, "P1"},
      {"mixed, Ki2 at its lower bound", "examples/mixed_model6.dat", "1, 80, 1, 10", "0.01, 1, 0.01, 8",
       "100, 1000, 100, 100", 17.46461312, {2.062690492, 102.2363163, 2.886387574, 8}, "P4"},
      {"noncompetitive, Vmax at its upper bound", "examples/noncompetitive_model4.dat", "", "",
       "1000, 0.17, 1000", 0.0005769217938, {219.7221315, 0.17, 119.4563553}, "P2"},
      {"competitive, Ki at its lower bound", "examples/competitive_model3.dat", "", "0.01, 1, 2.5", "",
       14.56392287, {0.8464646189, 44.89794511, 2.5}, "P3"},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.what);
    const FileOutcome o = batch::fit_source(DataSource{"case.dat", "", with_lines(c.file, c.start, c.lo, c.hi)}, true);
    ASSERT_TRUE(o.fitted) << o.message;
    EXPECT_NEAR(o.result.stats.ssr, c.ssr, 1e-6 * c.ssr);
    for (std::size_t k = 0; k < c.params.size(); ++k) {
      EXPECT_NEAR(o.result.fit.params[k], c.params[k], 1e-4 * std::fabs(c.params[k])) << "P" << k + 1;
    }
    EXPECT_EQ(batch::reported_ending(o.result), "converged_at_bound");
    EXPECT_EQ(batch::held_names(o.result), c.held);
    // The error analysis and the statistics are the polished point's.
    EXPECT_EQ(o.result.stats.ssr, o.result.fit.ssr);
  }
}

TEST(BoundPolish, TheUncompetitiveExamplesMixedCandidate) {
  // The README's worked example: the mixed model drives Ki1 to its upper bound.
  const std::string path = (kSource / "examples/uncompetitive_model5.dat").string();
  const FileOutcome own = batch::fit_source(DataSource{path, path, std::nullopt}, false);
  ASSERT_TRUE(own.fitted);
  const batch::Comparison cmp = batch::compare_models(own);
  const batch::CandidateFit* mixed = cmp.candidate(6);
  ASSERT_NE(mixed, nullptr);
  EXPECT_NEAR(mixed->result.stats.ssr, 14.37611383, 1e-6 * 14.37611383);
  const std::vector<double> expected{1.542422194, 80.34593493, 100, 4.203955913};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(mixed->result.fit.params[k], expected[k], 1e-4 * expected[k]);
  EXPECT_EQ(mixed->result.fit.params[2], 100.0);
  EXPECT_EQ(batch::reported_ending(mixed->result), "converged_at_bound");
  EXPECT_EQ(batch::held_names(mixed->result), "P3");
  const batch::NestedTest* t = cmp.test_of(5);
  ASSERT_NE(t, nullptr);
  // F = ((13.9967 - 14.3761) / 1) / (14.3761 / 14), printed to four digits.
  EXPECT_NEAR(t->f, -0.3695, 5e-5);
}

TEST(BoundPolish, AFitThatConvergedInsideIsLeftAlone) {
  const std::string path = (kSource / "examples/treated_enzyme_model1.dat").string();
  const FileOutcome o = batch::fit_source(DataSource{path, path, std::nullopt}, false);
  ASSERT_TRUE(o.fitted);
  EXPECT_FALSE(o.result.polish.ran);
  EXPECT_EQ(batch::reported_ending(o.result), "converged");
  EXPECT_EQ(batch::held_names(o.result), "");
}

TEST(BoundPolish, AtBoundIsRelativeToTheBoundsOwnSize) {
  struct Case {
    double p, bound;
    bool at;
  };
  const Case cases[] = {
      {100, 100, true},       {99.99995, 100, true},   {99.9998, 100, false}, {0.0000005, 0, true},
      {0.000002, 0, false},   {1e6 - 1, 1e6, true},    {1e6 - 2, 1e6, false}, {0.1000001, 0.1, true},
      {0.178, 0.1, false},    {5, INFINITY, false},
  };
  for (const Case& c : cases) EXPECT_EQ(at_bound(c.p, c.bound), c.at) << c.p << " " << c.bound;
}

TEST(BoundPolish, AHeldParameterWhoseGradientPointsInsideIsReleased) {
  // Y = P1 * X1 + P2 through y = 2 x + 1 exactly, with a fit handed over
  // as if it had stopped with P1 at its lower bound 0: the gradient of P1
  // points into the box, so it is released and the line is found.
  ModelFixture f("Y=P1*X1+P2", 2, 1, {1, 2, 3, 4}, {3, 5, 7, 9});
  f.set_bounds({0, -10}, {10, 10});
  FitResult stalled;
  stalled.ending = FitEnding::LambdaTooLarge;
  stalled.params = {0, 6};
  stalled.ssr = 20;
  stalled.pmask = {1, 1};
  stalled.frozen = {0, 0};
  std::vector<double> var = f.var({0, 6});
  const BoundPolish p = polish_fit(f.data(), var, f.bounds, stalled);
  EXPECT_TRUE(p.ran);
  EXPECT_NEAR(p.fit.params[0], 2, 1e-6);
  EXPECT_NEAR(p.fit.params[1], 1, 1e-6);
  EXPECT_EQ(p.held, (std::vector<int>{0, 0}));
  EXPECT_EQ(p.fit.ending, FitEnding::Converged);
  EXPECT_LT(p.fit.ssr, 1e-12);
}

TEST(BoundPolish, AFixedParameterStaysWhereItIs) {
  // The profile's refit: P2 fixed at 3 is never released, P1 is refitted.
  ModelFixture f("Y=P1*X1+P2", 2, 1, {1, 2, 3, 4}, {3, 5, 7, 9});
  f.set_bounds({0, -10}, {10, 10});
  FitResult stalled;
  stalled.ending = FitEnding::PassLimit;
  stalled.params = {1, 3};
  stalled.ssr = 1e9;
  stalled.pmask = {1, 1};
  stalled.frozen = {0, 0};
  std::vector<double> var = f.var({1, 3});
  const std::vector<int> fixed{0, 1};
  const BoundPolish p = polish_fit(f.data(), var, f.bounds, stalled, fixed);
  EXPECT_EQ(p.fit.params[1], 3.0);
  // Least squares of y - 3 = P1 x: P1 = sum x (y - 3) / sum x^2 = 40 / 30.
  EXPECT_NEAR(p.fit.params[0], 40.0 / 30.0, 1e-6);
}

}  // namespace
}  // namespace orvelant::testing

namespace orvelant::testing {
namespace {

TEST(BoundPolish, AProfileRefitBelowTheMinimumRestartsTheFit) {
  // The treated enzyme's fit handed to the profile as if it had stopped at
  // Km = 0.08, Vmax = 200 (SSR 4235.265693 there, by the R script's case):
  // the refits find less, the fit restarts and reaches the minimum of the
  // interactive run, 1195.4488 (its checked screen: 0.11954E+04).
  const std::string path = (kSource / "examples/treated_enzyme_model1.dat").string();
  FileOutcome o = batch::fit_source(DataSource{path, path, std::nullopt}, false);
  ASSERT_TRUE(o.fitted);
  FileFit stalled = o.result;
  stalled.fit.params = {0.08, 200};
  stalled.fit.ssr = stalled.stats.ssr = 4235.265693;
  o.result = stalled;
  o.profile = batch::profile_limits_restarting(o.read, o.mb, o.result);
  EXPECT_GE(o.profile->restarts, 1);
  EXPECT_NEAR(o.result.stats.ssr, 1195.4488, 1e-4);
  EXPECT_NEAR(o.profile->ssr_min, o.result.fit.ssr, 1e-9 * o.result.fit.ssr);
  const std::vector<std::string> w = batch::fit_warnings(o);
  EXPECT_NE(std::find(w.begin(), w.end(),
                      "a profile refit found a smaller sum of squares than the fit: the fit was restarted from there"),
            w.end());
}

}  // namespace
}  // namespace orvelant::testing
