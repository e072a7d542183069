// The comparison of rival models: which candidates a file gets and from
// which of its estimates, the ranking of data whose mechanism is known, the
// Akaike weights and verdicts, and the F distribution's tail.

#include "batch/compare.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "compare_fixture.hpp"
#include "fit/fit_observer.hpp"

namespace orvelant::testing::compare {
namespace {

using batch::CandidateFit;
using batch::Comparison;
using ::orvelant::FitEnding;

// Six rows of one X and a rate. The count matters below: it gives the 6 residuals of a fit and the
// 6 - 3 degrees of freedom of the Hill test.
const std::string kMichaelisMentenRows = "0.1 30\n0.2 47\n0.5 71\n1 84\n2 90\n5 97\n";

// ---------------------------------------------------------------------------
// Candidates and where their estimates and bounds come from

TEST(CompareCandidates, AreTheModelsOfTheFilesColumnLayout) {
  // A file can only be refitted by models that read the same columns, so the candidates fall into
  // two closed groups, and every member of a group gets the same list, its own model included.
  const std::vector<int> one_x{1, 2};
  const std::vector<int> two_x{3, 4, 5, 6};
  EXPECT_EQ(batch::candidate_models(1), one_x);
  EXPECT_EQ(batch::candidate_models(2), one_x);
  for (int m = 3; m <= 6; ++m) EXPECT_EQ(batch::candidate_models(m), two_x) << m;
  // Numbers just outside 1 to 6 give an empty list and no error.
  EXPECT_TRUE(batch::candidate_models(0).empty());
  EXPECT_TRUE(batch::candidate_models(7).empty());
  // A pair from different column layouts has no mapping in either direction, so no parameter
  // sources are returned.
  EXPECT_TRUE(batch::parameter_sources(1, 3).empty());
  EXPECT_TRUE(batch::parameter_sources(6, 2).empty());
}

// What one candidate is expected to start from. The three lists run in parallel: entry i of each
// belongs to the candidate's parameter i.
struct Start {
  std::vector<double> pinit, lo, hi;
};

// The file's parameters are told apart by their values: estimates 1.5, 60,
// 2.5, 7.5, lower bounds 0.011, 1.1, 0.012, 0.013, upper 101, 1001, 102, 103.
const std::vector<double> kPinit{1.5, 60.0, 2.5, 7.5};
// No number occurs twice across the three lists, so a bound taken from the wrong parameter, or an
// upper bound taken for a lower one, fails the comparison.
const std::vector<double> kLo{0.011, 1.1, 0.012, 0.013};
const std::vector<double> kHi{101.0, 1001.0, 102.0, 103.0};

// One file model and the start expected for each candidate it gets. The map's size is also the
// number of candidates expected.
struct MappingCase {
  int file_model;
  std::map<int, Start> expected;  // by candidate
};

const Start kKmVmax{{1.5, 60.0}, {0.011, 1.1}, {101.0, 1001.0}};
const Start kWithP3{{1.5, 60.0, 2.5}, {0.011, 1.1, 0.012}, {101.0, 1001.0, 102.0}};
// A Michaelis-Menten file has no third parameter to hand over, so the Hill power starts at 1,
// where the Hill equation equals Michaelis-Menten, with fixed bounds of 0.1 and 10.
const Start kHillFromMichaelisMenten{{1.5, 60.0, 1.0}, {0.011, 1.1, 0.1}, {101.0, 1001.0, 10.0}};
// A file with one inhibition constant has to feed both constants of model 6, so 2.5 and its bounds
// 0.012 and 102 appear twice.
const Start kBothFromP3{{1.5, 60.0, 2.5, 2.5}, {0.011, 1.1, 0.012, 0.012}, {101.0, 1001.0, 102.0, 102.0}};
// Model 5 takes its constant from the fourth parameter of a model 6 file, so it expects 7.5 with
// bounds 0.013 and 103 where models 3 and 4 expect 2.5.
const Start kWithP4{{1.5, 60.0, 7.5}, {0.011, 1.1, 0.013}, {101.0, 1001.0, 103.0}};
const Start kMixedAsRead{{1.5, 60.0, 2.5, 7.5}, {0.011, 1.1, 0.012, 0.013}, {101.0, 1001.0, 102.0, 103.0}};

// Files of models 3, 4 and 5 share one mapping, because each has a single constant in third place.
// Only a model 6 file sends different constants to different candidates.
const std::vector<MappingCase> kMappingCases{
    {1, {{1, kKmVmax}, {2, kHillFromMichaelisMenten}}},
    {2, {{1, kKmVmax}, {2, kWithP3}}},
    {3, {{3, kWithP3}, {4, kWithP3}, {5, kWithP3}, {6, kBothFromP3}}},
    {4, {{3, kWithP3}, {4, kWithP3}, {5, kWithP3}, {6, kBothFromP3}}},
    {5, {{3, kWithP3}, {4, kWithP3}, {5, kWithP3}, {6, kBothFromP3}}},
    {6, {{3, kWithP3}, {4, kWithP3}, {5, kWithP4}, {6, kMixedAsRead}}},
};

// The first n values, used to cut the four-value lists down to a model's parameter count. n must
// not exceed the size of v, or the end iterator runs past the data.
std::vector<double> first(const std::vector<double>& v, int n) { return std::vector<double>(v.begin(), v.begin() + n); }

// Writes a file of each model with the marked values, compares the models, and checks every
// candidate twice: the start recorded for it, and the bounds its fit then worked with.
TEST(CompareCandidates, TakeTheEstimatesAndBoundsOfTheParameterThatMeansTheSame) {
  for (const MappingCase& mc : kMappingCases) {
    SCOPED_TRACE("file model " + std::to_string(mc.file_model));
    // Parameters per model: 4 for model 6, 2 for model 1 and 3 for the rest. A line with another
    // number of estimates would get the file refused.
    const int np = mc.file_model == 6 ? 4 : mc.file_model == 1 ? 2 : 3;
    // The rows must have the file model's column layout. Their mechanism is irrelevant here, since
    // only starts and bounds are compared, not which model wins.
    const std::string rows = mc.file_model <= 2 ? kMichaelisMentenRows : inhibition_rows(Mechanism::Competitive, 7);
    const Comparison cmp = batch::compare_models(
        read_and_fit("map.dat", data_file(mc.file_model, first(kPinit, np), first(kLo, np), first(kHi, np), rows)));
    ASSERT_TRUE(cmp.compared) << cmp.message;
    // Checked before the loop because a missing candidate would otherwise go unnoticed: the loop
    // only visits those that are there.
    ASSERT_EQ(cmp.candidates.size(), mc.expected.size());
    for (const CandidateFit& c : cmp.candidates) {
      SCOPED_TRACE("candidate " + std::to_string(c.model));
      // at() throws for a candidate the table does not list, so an unexpected model fails the test
      // and is not compared with an empty start.
      const Start& want = mc.expected.at(c.model);
      EXPECT_EQ(c.own, c.model == mc.file_model);
      // Exact equality is right here, since the values are handed over and not computed.
      EXPECT_EQ(c.pinit, want.pinit);
      EXPECT_EQ(c.lo, want.lo);
      EXPECT_EQ(c.hi, want.hi);
      // The fit itself started there and stayed in those bounds.
      ASSERT_TRUE(c.fitted) << c.message;
      EXPECT_EQ(c.mb.pboundlo, want.lo);
      EXPECT_EQ(c.mb.pboundhi, want.hi);
      // One residual per data row: 6 for the Michaelis-Menten rows and 24 for the generated
      // inhibition rows, so no candidate dropped a row.
      EXPECT_EQ(c.result.resid.size(), mc.file_model <= 2 ? 6u : 24u);
    }
  }
}

// Model 4 needs three estimates and the second line gives two. The reader's message must come
// through unchanged, with neither candidates nor tests left behind.
TEST(CompareCandidates, ARefusedFileIsRefusedForTheSameReason) {
  const Comparison cmp = batch::compare_models(read_and_fit("bad.dat", "4\n1, 2\n0, 0\n9, 9\n1 0 1\n"));
  EXPECT_FALSE(cmp.compared);
  EXPECT_EQ(cmp.message, "line 2 holds 2 estimates where the model has 3 parameters");
  EXPECT_TRUE(cmp.candidates.empty());
  EXPECT_TRUE(cmp.tests.empty());
}

TEST(CompareCandidates, TooFewRowsForALargerCandidateLeaveItUnfitted) {
  // Two rows fit Michaelis-Menten exactly, with no rows left for a
  // criterion; the Hill model has three parameters.
  const Comparison cmp =
      batch::compare_models(read_and_fit("two.dat", "1\n0.1, 200\n0.001, 1\n1, 10000\n0.02 76\n0.06 97\n"));
  ASSERT_TRUE(cmp.compared);
  // The candidate stays in the list although it could not be fitted, so a caller can still look it
  // up and show its message.
  const CandidateFit* hill = cmp.candidate(2);
  ASSERT_NE(hill, nullptr);
  EXPECT_FALSE(hill->fitted);
  EXPECT_FALSE(hill->ranked);
  EXPECT_EQ(hill->message, "the file has 2 data rows, fewer than the model's 3 parameters");
  const CandidateFit* mm = cmp.candidate(1);
  // Being fitted and being ranked are separate states. With 2 rows and 2 parameters the AICc term
  // n-k-1 is -1, so this fit has no usable criterion.
  ASSERT_TRUE(mm && mm->fitted);
  EXPECT_FALSE(mm->ranked);
  EXPECT_EQ(cmp.verdict.best, std::nullopt);
  EXPECT_EQ(cmp.verdict.text, "no candidate could be ranked");
  // Only model 1 gets a remark. The Hill candidate has no fit at all, and its own message already
  // gives the reason.
  EXPECT_EQ(cmp.verdict.remarks, std::vector<std::string>{"model 1 is not ranked: too few rows"});
  // The pair keeps its entry even when the larger model has no fit; computed tells whether F and p
  // may be read.
  ASSERT_NE(cmp.test_of(1), nullptr);
  EXPECT_FALSE(cmp.test_of(1)->computed);
}

// ---------------------------------------------------------------------------
// Generated data of a known mechanism

double weight_of(const Comparison& cmp, int model) {
  const CandidateFit* c = cmp.candidate(model);
  return c && c->ranked ? c->weight : 0.0;
}

// Weights sum to 1 and stand to each other as exp(-AICc/2) does.
void expect_akaike_weights(const Comparison& cmp) {
  double sum = 0.0;
  // Starting from infinity lets the first ranked candidate set the minimum. Unranked ones are
  // skipped, as their criterion may be a sentinel or meaningless.
  double lowest = std::numeric_limits<double>::infinity();
  for (const CandidateFit& c : cmp.candidates) {
    if (!c.ranked) continue;
    sum += c.weight;
    lowest = std::min(lowest, c.result.stats.aicc);
  }
  EXPECT_NEAR(sum, 1.0, 1e-12);
  for (const CandidateFit& a : cmp.candidates) {
    if (!a.ranked) continue;
    EXPECT_NEAR(a.delta_aicc, a.result.stats.aicc - lowest, 1e-9) << a.model;
    for (const CandidateFit& b : cmp.candidates) {
      // A weight this small is skipped as a divisor, because the ratio would head towards overflow
      // and a nearly vanished weight has few exact digits left.
      if (!b.ranked || b.weight < 1e-200) continue;
      // If b's AICc is 2 above a's, the ratio is exp(1), about 2.718. The tolerance is relative
      // for ratios above 1 and absolute below.
      EXPECT_NEAR(a.weight / b.weight, std::exp((b.result.stats.aicc - a.result.stats.aicc) / 2.0),
                  1e-9 * std::max(1.0, a.weight / b.weight));
    }
  }
}

class GeneratedMechanism : public ::testing::TestWithParam<Mechanism> {};

// Fits data of one mechanism from files of all four two-column models. The file's own model only
// sets where the fits start, so the verdict must not depend on it.
TEST_P(GeneratedMechanism, RanksTheMechanismThatMadeTheData) {
  const Mechanism m = GetParam();
  // The enum values double as model numbers, which lets the mechanism be compared directly with
  // the verdict's model.
  const int made_by = static_cast<int>(m);
  for (int own = 3; own <= 6; ++own) {
    for (std::uint64_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE("file model " + std::to_string(own) + ", seed " + std::to_string(seed));
      const Comparison cmp = batch::compare_models(read_and_fit("gen.dat", inhibition_file(own, m, seed)));
      ASSERT_TRUE(cmp.compared) << cmp.message;
      ASSERT_EQ(cmp.candidates.size(), 4u);
      for (const CandidateFit& c : cmp.candidates) EXPECT_TRUE(c.ranked) << c.model;
      expect_akaike_weights(cmp);
      ASSERT_TRUE(cmp.verdict.best.has_value());
      const int best = *cmp.verdict.best;
      // Mixed data need both constants, so model 6 must win outright. The checks after this branch
      // compare one-constant models and do not apply.
      if (m == Mechanism::Mixed) {
        EXPECT_EQ(best, 6) << cmp.verdict.text;
        EXPECT_EQ(cmp.verdict.text, "model 6");
        EXPECT_GT(weight_of(cmp, 6), 0.9);
        continue;
      }
      // Mixed inhibition holds each one-constant mechanism and only its
      // test can choose it; no other model may be named.
      EXPECT_TRUE(best == made_by || best == 6) << cmp.verdict.text;
      for (int tied : cmp.verdict.tied) EXPECT_TRUE(tied == made_by || tied == 6) << cmp.verdict.text;
      // Model 6 is left out of this sum because it can fit any of these data and take a share of
      // the weight. With weights 0.70 for the true model and 0.02 for the two others together, the
      // share is 0.70 / 0.72 = 0.97.
      const double one_constant = weight_of(cmp, 3) + weight_of(cmp, 4) + weight_of(cmp, 5);
      EXPECT_GT(weight_of(cmp, made_by) / one_constant, 0.9);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Inhibition, GeneratedMechanism,
                         ::testing::Values(Mechanism::Competitive, Mechanism::Noncompetitive, Mechanism::Uncompetitive,
                                           Mechanism::Mixed),
                         [](const auto& info) {
                           // GoogleTest accepts only non-empty, unique names of letters, digits
                           // and underscores, so each mechanism is spelled out as a word.
                           switch (info.param) {
                             case Mechanism::Competitive: return std::string("Competitive");
                             case Mechanism::Noncompetitive: return std::string("Noncompetitive");
                             case Mechanism::Uncompetitive: return std::string("Uncompetitive");
                             case Mechanism::Mixed: return std::string("Mixed");
                           }
                           // Reached only by a value outside the enum; the lambda has to return
                           // something on that path too.
                           return std::string();
                         });

TEST(GeneratedData, TheNestedTestsPairEachSimplerModelWithTheLargerOne) {
  const Comparison cmp =
      batch::compare_models(read_and_fit("gen.dat", inhibition_file(3, Mechanism::Noncompetitive, 4)));
  // One test for each one-constant model against model 6. The one-constant models are not nested
  // in each other, so no test pairs them.
  ASSERT_EQ(cmp.tests.size(), 3u);
  const CandidateFit& mixed = *cmp.candidate(6);
  for (int simpler : {3, 4, 5}) {
    SCOPED_TRACE(simpler);
    const batch::NestedTest* t = cmp.test_of(simpler);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->larger, 6);
    // Competitive and uncompetitive are mixed with a constant at infinity.
    EXPECT_EQ(t->approximate, simpler != 4);
    ASSERT_TRUE(t->computed);
    // The numerator has the difference in parameters, 4 - 3, and the denominator the rows left
    // over after the larger fit.
    EXPECT_EQ(t->df1, 1);
    EXPECT_EQ(t->df2, 24 - 4);
    const double ssr = cmp.candidate(simpler)->result.stats.ssr;
    // F is the extra sum of squares per added parameter over the larger model's residual variance.
    // With sums of 10 and 8.8 and 16 degrees of freedom it is 1.2 / 0.55 = 2.18.
    EXPECT_NEAR(t->f, (ssr - mixed.result.stats.ssr) / (mixed.result.stats.ssr / 20.0), 1e-9 * t->f);
    EXPECT_EQ(t->p_value, batch::f_test_p_value(t->f, 1, 20));
  }
  // The data are noncompetitive: only leaving out the second constant costs.
  EXPECT_LT(cmp.test_of(3)->p_value, 1e-6);
  EXPECT_LT(cmp.test_of(5)->p_value, 1e-6);
  EXPECT_GT(cmp.test_of(4)->p_value, 0.01);
  // Lookup goes by the simpler model of a pair. Model 6 is only ever the larger one, so nothing is
  // found.
  EXPECT_EQ(cmp.test_of(6), nullptr);

  const Comparison hill =
      batch::compare_models(read_and_fit("mm.dat", data_file(1, std::vector{1.0, 50.0}, std::vector{0.01, 1.0},
                                                             std::vector{100.0, 1000.0}, kMichaelisMentenRows)));
  ASSERT_EQ(hill.tests.size(), 1u);
  EXPECT_EQ(hill.tests[0].simpler, 1);
  EXPECT_EQ(hill.tests[0].larger, 2);
  // The Hill model contains Michaelis-Menten exactly, at a power of 1, so this pair needs no
  // constant at infinity.
  EXPECT_FALSE(hill.tests[0].approximate);
  EXPECT_EQ(hill.tests[0].df2, 6 - 3);
}

// ---------------------------------------------------------------------------
// The verdict on chosen fits

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The criterion's value when too few rows remain to compute it, as with 3 rows and 2 parameters,
// where n-k-1 is 0. It is finite, so a plain finiteness check does not catch it.
constexpr double kSentinel = std::numeric_limits<double>::max();

// The few numbers of a fit that ranking and testing are given here. The defaults describe a fit
// that converged, so a case names only what differs.
struct Scored {
  int model;
  int k;
  double ssr;
  double aicc;
  FitEnding ending = FitEnding::Converged;
  bool fitted = true;
};

// Expected outcome of the test of one simpler model against the larger model that holds it.
struct TestWanted {
  int simpler;
  double f;
  double p;  // NaN: the larger model did not reach its minimum
};

// One set of chosen fits and the whole judgement expected of it. Tests that are not listed are not
// checked, while text, best, tied and remarks are compared in every case.
struct VerdictCase {
  const char* what;
  int rows;
  std::vector<Scored> candidates;
  std::string text;
  std::optional<int> best;
  std::vector<int> tied;
  std::vector<std::string> remarks;
  std::vector<double> weights;  // in candidate order; NaN: not ranked; empty: not checked
  std::vector<TestWanted> tests;
};

// Builds a comparison from bare numbers without running a fit, so a case can set sums of squares
// and criteria that no real data need produce. Ranks, weights, tests and verdict are left for
// rank_and_judge to fill in.
Comparison scored_comparison(const VerdictCase& vc) {
  Comparison cmp;
  cmp.compared = true;
  // The row count supplies the tests' second degrees of freedom: 20 rows less the 4 parameters of
  // model 6 give 16.
  cmp.rows = vc.rows;
  for (const Scored& s : vc.candidates) {
    CandidateFit c;
    c.model = s.model;
    c.k = s.k;
    c.fitted = s.fitted;
    c.result.stats.ssr = s.ssr;
    c.result.stats.aicc = s.aicc;
    c.result.fit.ending = s.ending;
    cmp.candidates.push_back(c);
  }
  return cmp;
}

// The criteria and tests are R's (tests/batch/verdict_reference.R); the
// inhibition cases have 20 rows, so the tests have 1 and 16 degrees of freedom.
const std::vector<VerdictCase> kVerdictCases{
    {"three models within 2 and no test against the larger rejecting: all three named",
     20,
     {{3, 3, 10.0, -6.3629436111989062},
      {4, 3, 10.5, -5.3871403278102648},
      {5, 3, 11.0, -4.456740015112409},
      {6, 4, 9.8, -3.6003310908826278}},
     "cannot discriminate between models 3, 4 and 5",
     3,
     {3, 4, 5},
     {},
     {},
     {{3, 0.32653061224489677, 0.57564910597032526},
      {4, 1.1428571428571417, 0.30091325420832721},
      {5, 1.9591836734693864, 0.18069072500001071}}},
    {"the larger model within 2 but its test does not reject: parsimony keeps the simpler",
     20,
     {{3, 3, 30.0, 15.609302162163289},
      {4, 3, 10.0, -6.3629436111989062},
      {5, 3, 30.0, 15.609302162163289},
      {6, 4, 8.8, -5.7529443747299371}},
     "model 4",
     4,
     {},
     {},
     {},
     {{4, 2.1818181818181803, 0.15906157840039345}}},
    {"a simpler model within 2 that its test rejects gives way to the larger",
     20,
     {{3, 3, 30.0, 15.609302162163289},
      {4, 3, 10.0, -6.3629436111989062},
      {5, 3, 30.0, 15.609302162163289},
      {6, 4, 7.76, -8.2683321205106051}},
     "model 6",
     6,
     {},
     {},
     {},
     {{4, 4.6185567010309283, 0.047275561377538751}}},
    {"a rejected simpler model does not keep the larger where another simpler one stands",
     20,
     {{3, 3, 10.5, -5.3871403278102648},
      {4, 3, 10.0, -6.3629436111989062},
      {5, 3, 30.0, 15.609302162163289},
      {6, 4, 8.148, -7.2925288371219654}},
     "model 4",
     4,
     {},
     {},
     {},
     {{3, 4.6185567010309283, 0.047275561377538751}, {4, 3.6367206676485035, 0.074636678809031201}}},
    {"a negative F of an exact pair: the larger fit did not reach its minimum, no p",
     20,
     {{3, 3, 30.0, 15.609302162163289},
      {4, 3, 10.0, -6.3629436111989062},
      {5, 3, 30.0, 15.609302162163289},
      {6, 4, 10.2, -2.8002243986086461}},
     "model 4",
     4,
     {},
     {"model 6 did not reach its minimum: it fits worse than model 4, which it holds"},
     {},
     {{4, -0.31372549019607732, kNaN}, {3, 31.058823529411768, 4.2017889522831662e-05}}},
    {"a negative F of a limit is a bounded minimum: p is 1",
     20,
     {{3, 3, 30.0, 15.609302162163289},
      {4, 3, 30.0, 15.609302162163289},
      {5, 3, 10.0, -6.3629436111989062},
      {6, 4, 10.2, -2.8002243986086461}},
     "model 5",
     5,
     {},
     {},
     {},
     {{5, -0.31372549019607732, 1.0}}},
    {"an unconverged candidate is ranked and named in the remarks",
     20,
     {{3, 3, 10.0, -6.3629436111989062},
      {4, 3, 10.5, -5.3871403278102648, FitEnding::PassLimit},
      {5, 3, 11.0, -4.456740015112409},
      {6, 4, 9.8, -3.6003310908826278, FitEnding::LambdaTooLarge}},
     "cannot discriminate between models 3, 4 and 5",
     3,
     {3, 4, 5},
     {"model 4 is ranked but its fit did not converge (pass_limit)",
      "model 6 is ranked but its fit did not converge (lambda_too_large)"},
     {},
     {}},
    {"Michaelis-Menten best by AICc with five rows, but Hill's test rejects it (p = 0.020)",
     5,
     {{1, 2, 25.252525252525256, 18.097441241438009}, {2, 3, 1.0, 21.952810437829498}},
     "model 2",
     2,
     {},
     {},
     {},
     {{1, 48.505050505050512, 0.02}}},
    {"every candidate at the criterion's sentinel: none ranked, no weights",
     3,
     {{1, 2, 2.0, kSentinel}, {2, 3, 0.0, kSentinel}},
     "no candidate could be ranked",
     std::nullopt,
     {},
     {"model 1 is not ranked: too few rows", "model 2 is not ranked: too few rows"},
     {kNaN, kNaN},
     {}},
    {"one at the sentinel takes no weight",
     4,
     {{1, 2, 2.0, 13.227411277760218}, {2, 3, 1.0, kSentinel}},
     "model 1",
     1,
     {},
     {"model 2 is not ranked: too few rows"},
     {1.0, kNaN},
     {}},
    {"a difference of exactly 2 discriminates",
     20,
     {{3, 3, 10.0, -6.3629436111989062}, {4, 3, 11.051709180756477, -4.3629436111989044},
      {5, 3, 12.840254166877415, -1.3629436111989079}},
     "model 3",
     3,
     {},
     {},
     // exp(-Δ/2) normalised: 1, e^-1, e^-2.5 over their sum, by hand.
     {0.6896720861245036, 0.25371618163502524, 0.05661173224047129},
     {}},
    {"just under 2 does not",
     20,
     {{3, 3, 10.0, -6.3629436111989062}, {4, 3, 11.051156609111846, -4.3639436111989056},
      {5, 3, 12.840254166877415, -1.3629436111989079}},
     "cannot discriminate between models 3 and 4",
     3,
     {3, 4},
     {},
     {},
     {}},
    {"a NaN sum of squares is not ranked, whatever its criterion",
     20,
     {{3, 3, kNaN, -100.0}, {4, 3, 1.0, 20.0}, {5, 3, 1.0, 10.0}},
     "model 5",
     5,
     {},
     {"model 3 is not ranked: its sum of squares is not finite"},
     {kNaN, 0.006692850924284856, 0.9933071490757153},
     {}},
    {"nor an infinite one, nor a candidate without a fit",
     20,
     {{1, 2, kInf, -100.0}, {2, 3, 1.0, 10.0, FitEnding::Converged, false}},
     "no candidate could be ranked",
     std::nullopt,
     {},
     {"model 1 is not ranked: its sum of squares is not finite"},
     {kNaN, kNaN},
     {}},
};

TEST(Verdict, FollowsTheCriterionTheTestsAndParsimony) {
  for (const VerdictCase& vc : kVerdictCases) {
    SCOPED_TRACE(vc.what);
    // Built afresh for each case, because rank_and_judge writes its results into the comparison it
    // is given.
    Comparison cmp = scored_comparison(vc);
    batch::rank_and_judge(cmp);
    EXPECT_EQ(cmp.verdict.text, vc.text);
    EXPECT_EQ(cmp.verdict.best, vc.best);
    EXPECT_EQ(cmp.verdict.tied, vc.tied);
    EXPECT_EQ(cmp.verdict.remarks, vc.remarks);
    // The loop runs over the expected weights, so an empty list skips the check. Entry i belongs
    // to candidate i in the order the case lists them, and the list must not be longer than the
    // candidates.
    for (std::size_t i = 0; i < vc.weights.size(); ++i) {
      const CandidateFit& c = cmp.candidates[i];
      // NaN in the table stands for not ranked, so this checks the flag both ways before a weight
      // is compared.
      EXPECT_EQ(c.ranked, !std::isnan(vc.weights[i])) << c.model;
      if (c.ranked) {
        // For criteria 0, 2 and 5 above the lowest, the first weight is 1 / (1 + 0.3679 + 0.0821)
        // = 0.6897.
        EXPECT_NEAR(c.weight, vc.weights[i], 1e-15) << c.model;
      } else {
        EXPECT_EQ(c.weight, 0.0) << c.model;
      }
    }
    for (const TestWanted& w : vc.tests) {
      const batch::NestedTest* t = cmp.test_of(w.simpler);
      ASSERT_NE(t, nullptr) << w.simpler;
      ASSERT_TRUE(t->computed) << w.simpler;
      // The tolerance needs the absolute value because F can be negative: sums of 10 and 10.2 give
      // -0.2 / 0.6375 = -0.314.
      EXPECT_NEAR(t->f, w.f, 1e-12 * std::fabs(w.f)) << w.simpler;
      // Only an exact pair sets this flag. Model 4 lies inside model 6, so a worse fit of 6 shows
      // an unfinished search; models 3 and 5 are only limits of it, and there a negative F gives p
      // = 1.
      EXPECT_EQ(t->not_at_minimum, std::isnan(w.p)) << w.simpler;
      // NaN equals nothing, itself included, so it needs its own check. A test without a p must
      // not count as a rejection, or the simpler model would be dropped without evidence.
      if (std::isnan(w.p)) {
        EXPECT_TRUE(std::isnan(t->p_value)) << w.simpler;
        EXPECT_FALSE(t->rejects()) << w.simpler;
      } else {
        EXPECT_NEAR(t->p_value, w.p, 1e-9 * w.p) << w.simpler;
      }
    }
  }
}

// The shipped noncompetitive example: mixed inhibition is within 2 of the
// noncompetitive model in AICc, but 4 against 6 gives p = 0.1002 (R's pf of
// the printed F = 2.871 with 1 and 31), so the simpler model is chosen.
TEST(Verdict, TheShippedNoncompetitiveExampleIsNoncompetitive) {
  const std::string path = std::string(ORVELANT_SOURCE_DIR) + "/examples/noncompetitive_model4.dat";
  // The source carries a path and no text, unlike the generated cases, so this runs on the shipped
  // file itself.
  const Comparison cmp =
      batch::compare_models(batch::fit_source(batch::DataSource{"noncompetitive_model4.dat", path, std::nullopt}, false));
  ASSERT_TRUE(cmp.compared) << cmp.message;
  // A precondition of the example: were model 6 not within the discrimination limit, the verdict
  // could come out right without the F test having decided anything.
  ASSERT_LT(cmp.candidate(6)->delta_aicc, batch::kDiscrimination);
  const batch::NestedTest* t = cmp.test_of(4);
  ASSERT_NE(t, nullptr);
  // Half a unit in the last digit of the printed 2.871, as closely as that reference value is
  // known.
  EXPECT_NEAR(t->f, 2.871, 5e-4);
  EXPECT_NEAR(t->p_value, 0.100214, 1e-4);
  // In the table above p = 0.0473 rejects the simpler model and p = 0.0746 does not, so 0.1002
  // leaves model 4 standing.
  EXPECT_EQ(cmp.verdict.text, "model 4");
  EXPECT_EQ(cmp.verdict.best, 4);
  EXPECT_TRUE(cmp.verdict.tied.empty());
  EXPECT_TRUE(cmp.verdict.remarks.empty());
}

// ---------------------------------------------------------------------------
// The F distribution's upper tail

struct TailCase {
  double f;
  int df1;
  int df2;
  double p;
};

// Computed apart from this program two ways that agree to 1e-14: the
// regularised incomplete beta I_x(df2/2, df1/2) at x = df2/(df2 + df1 F)
// by tanh-sinh quadrature in Python's standard library, and the F density
// integrated from F to infinity with mpmath (tests/batch/f_tail_reference.py).
// Checks by hand: F = 1 with 1 and 1 is 1/2; with df1 = 2 the tail is
// (1 + 2F/df2)^(-df2/2); 4.96 is the 5 % point for 1 and 10.
const std::vector<TailCase> kTails{
    {4.0, 1, 10, 0.0733880347707},   {1.0, 1, 1, 0.5},
    {4.96, 1, 10, 0.0500876505665},  {2.5, 2, 12, 0.123706906855},
    {10.0, 1, 14, 0.00692065251584}, {0.5, 3, 20, 0.686518612836},
    {3.0, 2, 5, 0.139297492244},     {7.5, 1, 30, 0.0102798205292},
    {1.2, 4, 8, 0.3814697265625},    {25.0, 1, 20, 6.87302857954e-05},
    {0.05, 1, 9, 0.828056393522},    {142.9, 1, 9, 7.95546375856e-07},
    {0.8, 2, 40, 0.456386946201},    {6.0, 3, 3, 0.0876299182587},
};

// The tolerance is relative, so a tail of 8e-07 is held to as many digits as one of 0.8. By hand
// for F = 2.5 with 2 and 12: (1 + 5/12)^-6 = 0.1237.
TEST(FTestPValue, MatchesAnIndependentTableToSixDigits) {
  for (const TailCase& t : kTails) {
    const double p = batch::f_test_p_value(t.f, t.df1, t.df2);
    EXPECT_NEAR(p, t.p, 5e-7 * t.p) << "F = " << t.f << " with " << t.df1 << " and " << t.df2;
  }
}

// These values lie at or beyond the ends of the formula's domain. Comparisons call the function
// with whatever the fits produce, so each must give a defined result.
TEST(FTestPValue, EdgesGiveTheirLimitsWithoutThrowing) {
  // F is never below 0, so the whole distribution lies above this point.
  EXPECT_EQ(batch::f_test_p_value(0.0, 1, 10), 1.0);
  // A larger model that fits worse than the simpler one.
  EXPECT_EQ(batch::f_test_p_value(-3.0, 1, 10), 1.0);
  // An infinite F arises when the larger model leaves no residual at all; nothing of the
  // distribution lies beyond it.
  EXPECT_EQ(batch::f_test_p_value(kInf, 1, 10), 0.0);
  EXPECT_TRUE(std::isnan(batch::f_test_p_value(kNaN, 1, 10)));
  // Without degrees of freedom on either side there is no distribution, and NaN says so where 0 or
  // 1 would read as a real p.
  EXPECT_TRUE(std::isnan(batch::f_test_p_value(2.0, 1, 0)));
  EXPECT_TRUE(std::isnan(batch::f_test_p_value(2.0, 0, 10)));
}

}  // namespace
}  // namespace orvelant::testing::compare
