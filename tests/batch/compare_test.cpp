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

namespace orvelant::testing::compare {
namespace {

using batch::CandidateFit;
using batch::Comparison;

const std::string kMichaelisMentenRows = "0.1 30\n0.2 47\n0.5 71\n1 84\n2 90\n5 97\n";

// ---------------------------------------------------------------------------
// Candidates and where their estimates and bounds come from

TEST(CompareCandidates, AreTheModelsOfTheFilesColumnLayout) {
  const std::vector<int> one_x{1, 2};
  const std::vector<int> two_x{3, 4, 5, 6};
  EXPECT_EQ(batch::candidate_models(1), one_x);
  EXPECT_EQ(batch::candidate_models(2), one_x);
  for (int m = 3; m <= 6; ++m) EXPECT_EQ(batch::candidate_models(m), two_x) << m;
  EXPECT_TRUE(batch::candidate_models(0).empty());
  EXPECT_TRUE(batch::candidate_models(7).empty());
  EXPECT_TRUE(batch::parameter_sources(1, 3).empty());
  EXPECT_TRUE(batch::parameter_sources(6, 2).empty());
}

struct Start {
  std::vector<double> pinit, lo, hi;
};

// The file's parameters are told apart by their values: estimates 1.5, 60,
// 2.5, 7.5, lower bounds 0.011, 1.1, 0.012, 0.013, upper 101, 1001, 102, 103.
const std::vector<double> kPinit{1.5, 60.0, 2.5, 7.5};
const std::vector<double> kLo{0.011, 1.1, 0.012, 0.013};
const std::vector<double> kHi{101.0, 1001.0, 102.0, 103.0};

struct MappingCase {
  int file_model;
  std::map<int, Start> expected;  // by candidate
};

const Start kKmVmax{{1.5, 60.0}, {0.011, 1.1}, {101.0, 1001.0}};
const Start kWithP3{{1.5, 60.0, 2.5}, {0.011, 1.1, 0.012}, {101.0, 1001.0, 102.0}};
const Start kHillFromMichaelisMenten{{1.5, 60.0, 1.0}, {0.011, 1.1, 0.1}, {101.0, 1001.0, 10.0}};
const Start kBothFromP3{{1.5, 60.0, 2.5, 2.5}, {0.011, 1.1, 0.012, 0.012}, {101.0, 1001.0, 102.0, 102.0}};
const Start kWithP4{{1.5, 60.0, 7.5}, {0.011, 1.1, 0.013}, {101.0, 1001.0, 103.0}};
const Start kMixedAsRead{{1.5, 60.0, 2.5, 7.5}, {0.011, 1.1, 0.012, 0.013}, {101.0, 1001.0, 102.0, 103.0}};

const std::vector<MappingCase> kMappingCases{
    {1, {{1, kKmVmax}, {2, kHillFromMichaelisMenten}}},
    {2, {{1, kKmVmax}, {2, kWithP3}}},
    {3, {{3, kWithP3}, {4, kWithP3}, {5, kWithP3}, {6, kBothFromP3}}},
    {4, {{3, kWithP3}, {4, kWithP3}, {5, kWithP3}, {6, kBothFromP3}}},
    {5, {{3, kWithP3}, {4, kWithP3}, {5, kWithP3}, {6, kBothFromP3}}},
    {6, {{3, kWithP3}, {4, kWithP3}, {5, kWithP4}, {6, kMixedAsRead}}},
};

std::vector<double> first(const std::vector<double>& v, int n) { return std::vector<double>(v.begin(), v.begin() + n); }

TEST(CompareCandidates, TakeTheEstimatesAndBoundsOfTheParameterThatMeansTheSame) {
  for (const MappingCase& mc : kMappingCases) {
    SCOPED_TRACE("file model " + std::to_string(mc.file_model));
    const int np = mc.file_model == 6 ? 4 : mc.file_model == 1 ? 2 : 3;
    const std::string rows = mc.file_model <= 2 ? kMichaelisMentenRows : inhibition_rows(Mechanism::Competitive, 7);
    const Comparison cmp = batch::compare_models(
        read_and_fit("map.dat", data_file(mc.file_model, first(kPinit, np), first(kLo, np), first(kHi, np), rows)));
    ASSERT_TRUE(cmp.compared) << cmp.message;
    ASSERT_EQ(cmp.candidates.size(), mc.expected.size());
    for (const CandidateFit& c : cmp.candidates) {
      SCOPED_TRACE("candidate " + std::to_string(c.model));
      const Start& want = mc.expected.at(c.model);
      EXPECT_EQ(c.own, c.model == mc.file_model);
      EXPECT_EQ(c.pinit, want.pinit);
      EXPECT_EQ(c.lo, want.lo);
      EXPECT_EQ(c.hi, want.hi);
      // The fit itself started there and stayed in those bounds.
      ASSERT_TRUE(c.fitted) << c.message;
      EXPECT_EQ(c.mb.pboundlo, want.lo);
      EXPECT_EQ(c.mb.pboundhi, want.hi);
      EXPECT_EQ(c.result.resid.size(), mc.file_model <= 2 ? 6u : 24u);
    }
  }
}

TEST(CompareCandidates, ARefusedFileIsRefusedForTheSameReason) {
  const Comparison cmp = batch::compare_models(read_and_fit("bad.dat", "4\n1, 2\n0, 0\n9, 9\n1 0 1\n"));
  EXPECT_FALSE(cmp.compared);
  EXPECT_EQ(cmp.message, "line 2 holds 2 estimates where the model has 3 parameters");
  EXPECT_TRUE(cmp.candidates.empty());
  EXPECT_TRUE(cmp.tests.empty());
}

TEST(CompareCandidates, TooFewRowsForALargerCandidateLeaveItUnfitted) {
  // Two rows fit Michaelis-Menten exactly; the Hill model has three parameters.
  const Comparison cmp =
      batch::compare_models(read_and_fit("two.dat", "1\n0.1, 200\n0.001, 1\n1, 10000\n0.02 76\n0.06 97\n"));
  ASSERT_TRUE(cmp.compared);
  const CandidateFit* hill = cmp.candidate(2);
  ASSERT_NE(hill, nullptr);
  EXPECT_FALSE(hill->fitted);
  EXPECT_FALSE(hill->ranked);
  EXPECT_EQ(hill->message, "the file has 2 data rows, fewer than the model's 3 parameters");
  EXPECT_EQ(cmp.verdict.best, 1);
  EXPECT_EQ(cmp.verdict.text, "model 1");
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
      if (!b.ranked || b.weight < 1e-200) continue;
      EXPECT_NEAR(a.weight / b.weight, std::exp((b.result.stats.aicc - a.result.stats.aicc) / 2.0),
                  1e-9 * std::max(1.0, a.weight / b.weight));
    }
  }
}

class GeneratedMechanism : public ::testing::TestWithParam<Mechanism> {};

TEST_P(GeneratedMechanism, RanksTheMechanismThatMadeTheData) {
  const Mechanism m = GetParam();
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
      if (m == Mechanism::Mixed) {
        EXPECT_EQ(best, 6) << cmp.verdict.text;
        EXPECT_EQ(cmp.verdict.text, "model 6");
        EXPECT_GT(weight_of(cmp, 6), 0.9);
        continue;
      }
      // Mixed inhibition holds each one-constant mechanism: it may come
      // first or be too close to tell apart, but nothing else may.
      if (best != made_by) {
        EXPECT_EQ(best, 6) << cmp.verdict.text;
        EXPECT_EQ(cmp.verdict.runner_up, made_by) << cmp.verdict.text;
      } else if (cmp.verdict.runner_up) {
        EXPECT_EQ(*cmp.verdict.runner_up, 6) << cmp.verdict.text;
      }
      const double one_constant = weight_of(cmp, 3) + weight_of(cmp, 4) + weight_of(cmp, 5);
      EXPECT_GT(weight_of(cmp, made_by) / one_constant, 0.9);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Inhibition, GeneratedMechanism,
                         ::testing::Values(Mechanism::Competitive, Mechanism::Noncompetitive, Mechanism::Uncompetitive,
                                           Mechanism::Mixed),
                         [](const auto& info) {
                           switch (info.param) {
                             case Mechanism::Competitive: return std::string("Competitive");
                             case Mechanism::Noncompetitive: return std::string("Noncompetitive");
                             case Mechanism::Uncompetitive: return std::string("Uncompetitive");
                             case Mechanism::Mixed: return std::string("Mixed");
                           }
                           return std::string();
                         });

TEST(GeneratedData, TheNestedTestsPairEachSimplerModelWithTheLargerOne) {
  const Comparison cmp =
      batch::compare_models(read_and_fit("gen.dat", inhibition_file(3, Mechanism::Noncompetitive, 4)));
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
    EXPECT_EQ(t->df1, 1);
    EXPECT_EQ(t->df2, 24 - 4);
    const double ssr = cmp.candidate(simpler)->result.stats.ssr;
    EXPECT_NEAR(t->f, (ssr - mixed.result.stats.ssr) / (mixed.result.stats.ssr / 20.0), 1e-9 * t->f);
    EXPECT_EQ(t->p_value, batch::f_test_p_value(t->f, 1, 20));
  }
  // The data are noncompetitive: only leaving out the second constant costs.
  EXPECT_LT(cmp.test_of(3)->p_value, 1e-6);
  EXPECT_LT(cmp.test_of(5)->p_value, 1e-6);
  EXPECT_GT(cmp.test_of(4)->p_value, 0.01);
  EXPECT_EQ(cmp.test_of(6), nullptr);

  const Comparison hill =
      batch::compare_models(read_and_fit("mm.dat", data_file(1, std::vector{1.0, 50.0}, std::vector{0.01, 1.0},
                                                             std::vector{100.0, 1000.0}, kMichaelisMentenRows)));
  ASSERT_EQ(hill.tests.size(), 1u);
  EXPECT_EQ(hill.tests[0].simpler, 1);
  EXPECT_EQ(hill.tests[0].larger, 2);
  EXPECT_FALSE(hill.tests[0].approximate);
  EXPECT_EQ(hill.tests[0].df2, 6 - 3);
}

// ---------------------------------------------------------------------------
// Ranking rules on chosen criteria

CandidateFit scored(int model, double ssr, double aicc, bool fitted = true) {
  CandidateFit c;
  c.model = model;
  c.fitted = fitted;
  c.result.stats.ssr = ssr;
  c.result.stats.aicc = aicc;
  return c;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct RankCase {
  const char* what;
  std::vector<CandidateFit> candidates;
  std::optional<int> best;
  std::optional<int> runner_up;
  std::string text;
  std::vector<double> weights;  // NaN: not ranked
};

TEST(RankCandidates, FollowTheCriterionAndTheDiscriminationLimit) {
  const std::vector<RankCase> cases{
      {"a difference of exactly 2 discriminates",
       {scored(3, 1.0, 10.0), scored(4, 1.0, 12.0), scored(5, 1.0, 15.0)},
       3,
       std::nullopt,
       "model 3",
       {0.6896720861245036, 0.25371618163502524, 0.05661173224047129}},
      {"just under 2 does not",
       {scored(3, 1.0, 10.0), scored(4, 1.0, 11.999), scored(5, 1.0, 15.0)},
       3,
       4,
       "cannot discriminate between model 3 and model 4",
       {0.6895845848671187, 0.2538108654330021, 0.05660454969987927}},
      {"the runner-up is the closest, wherever it stands",
       {scored(3, 1.0, 15.0), scored(4, 1.0, 11.0), scored(5, 1.0, 12.0), scored(6, 1.0, 10.0)},
       6,
       4,
       "cannot discriminate between model 6 and model 4",
       {}},
      {"a NaN sum of squares is not ranked, whatever its criterion",
       {scored(3, kNaN, -100.0), scored(4, 1.0, 20.0), scored(5, 1.0, 10.0)},
       5,
       std::nullopt,
       "model 5",
       {kNaN, 0.006692850924284856, 0.9933071490757153}},
      {"nor an infinite one, nor a candidate without a fit",
       {scored(1, kInf, -100.0), scored(2, 1.0, 10.0, false)},
       std::nullopt,
       std::nullopt,
       "no candidate could be ranked",
       {kNaN, kNaN}},
      {"a tie goes to the lower model number",
       {scored(1, 2.0, 10.0), scored(2, 1.0, 10.0)},
       1,
       2,
       "cannot discriminate between model 1 and model 2",
       {0.5, 0.5}},
  };
  for (RankCase rc : cases) {
    SCOPED_TRACE(rc.what);
    const batch::Verdict v = batch::rank_candidates(rc.candidates);
    EXPECT_EQ(v.best, rc.best);
    EXPECT_EQ(v.runner_up, rc.runner_up);
    EXPECT_EQ(v.text, rc.text);
    for (std::size_t i = 0; i < rc.weights.size(); ++i) {
      const CandidateFit& c = rc.candidates[i];
      EXPECT_EQ(c.ranked, !std::isnan(rc.weights[i])) << c.model;
      if (c.ranked) {
        EXPECT_NEAR(c.weight, rc.weights[i], 1e-15) << c.model;
      }
    }
  }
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

TEST(FTestPValue, MatchesAnIndependentTableToSixDigits) {
  for (const TailCase& t : kTails) {
    const double p = batch::f_test_p_value(t.f, t.df1, t.df2);
    EXPECT_NEAR(p, t.p, 5e-7 * t.p) << "F = " << t.f << " with " << t.df1 << " and " << t.df2;
  }
}

TEST(FTestPValue, EdgesGiveTheirLimitsWithoutThrowing) {
  EXPECT_EQ(batch::f_test_p_value(0.0, 1, 10), 1.0);
  // A larger model that fits worse than the simpler one.
  EXPECT_EQ(batch::f_test_p_value(-3.0, 1, 10), 1.0);
  EXPECT_EQ(batch::f_test_p_value(kInf, 1, 10), 0.0);
  EXPECT_TRUE(std::isnan(batch::f_test_p_value(kNaN, 1, 10)));
  EXPECT_TRUE(std::isnan(batch::f_test_p_value(2.0, 1, 0)));
  EXPECT_TRUE(std::isnan(batch::f_test_p_value(2.0, 0, 10)));
}

}  // namespace
}  // namespace orvelant::testing::compare
