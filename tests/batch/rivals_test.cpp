// The rivals of the laws beyond the six: which candidates a law gets and
// where their estimates come from, the verdicts on rows generated from a
// known law (clear and ambiguous ones), the F tests of two nested pairs
// against R's anova (rivals_reference.R), and the named candidates in every
// format and in the figure.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_run.hpp"
#include "batch/compare.hpp"
#include "batch/result_writer.hpp"
#include "batch/svg_figure.hpp"
#include "compare_fixture.hpp"
#include "expr/compiled_model.hpp"
#include "fit/law_start.hpp"
#include "io/text_helpers.hpp"
#include "support/test_support.hpp"

namespace orvelant::testing::compare {
namespace {

using batch::CandidateFit;
using batch::Comparison;
using batch::RivalModel;

// Returns a reference to the catalogue's own entry, so the tests can take its address for the
// lists of laws to compare with. It reports a missing name with EXPECT because the ASSERT macros
// work only in functions that return void.
const RateLaw& law(std::string_view name) {
  const RateLaw* l = rate_law(name);
  EXPECT_NE(l, nullptr) << name;
  return *l;
}

// The enzyme concentration matters to a law that takes it as a constant. The callers pass 0 for
// the other laws, through value_or(0.0).
RivalModel model_of(std::string_view name, double enzyme = 0.0) { return batch::rival_of(law(name), enzyme); }

// The tests find candidates and nested tests by this key, not by position, since positions shift
// with the laws a comparison takes in.
int key(std::string_view name) { return batch::law_key(name); }

// The rows fitted with a model from the given estimates and bounds, as a
// file of that model is fitted.
batch::FileOutcome fit_rows(const RivalModel& m, const std::vector<double>& x, const std::vector<double>& y,
                            const std::vector<double>& start, const std::vector<double>& lo,
                            const std::vector<double>& hi) {
  // The name also turns up in the output: the CSV test below expects rows that begin with
  // "rows.dat".
  batch::FileOutcome o;
  o.name = "rows.dat";
  // Of the four data columns the first holds X and the last Y. The two between stay empty, so this
  // helper serves only models of one X column.
  o.read = {0, m.definition.nparam, m.definition.nxvar, start, lo, hi, {x, {}, {}, y},
            std::make_shared<const ModelDefinition>(m.definition)};
  RunRecord rec = batch::record_of(o.read);
  // The workspace takes its size and bounds from the record, so it has to be reset before the fit
  // that uses it.
  o.mb.reset(rec.nparam, rec.pboundlo_in, rec.pboundhi_in);
  const auto why = batch::fit_definition_record(rec, m.definition, o.mb, o.result);
  // The fit returns a reason only when it fails. That reason becomes the test's message, and the
  // outcome is then marked as not fitted rather than dropped.
  EXPECT_FALSE(why.has_value()) << *why;
  o.fitted = !why;
  // Taken from the record after the fit has run on it, not from the x and y passed in.
  o.fitted_rows = batch::fitted_rows_of(rec);
  return o;
}

// The same from the law's self-start.
batch::FileOutcome fit_law(const RivalModel& m, const std::vector<double>& x, const std::vector<double>& y) {
  // The self-start needs a compiled model, so the equation is prepared and compiled first. Both
  // steps return a variant: if either holds an error instead, std::get throws and the test fails
  // there.
  const auto prepared = prepare_equation(pad_to(m.definition.equation, 512));
  const auto compiled = CompiledModel::compile(std::get<PreparedEquation>(prepared).letters, m.definition.nparam,
                                               m.definition.nxvar, m.definition.constants);
  // Estimates and both bounds come from the law and the rows together, so a test using this path
  // gives no starting values of its own.
  const LawStart s = law_start(*m.law, std::get<CompiledModel>(compiled), x, y);
  return fit_rows(m, x, y, s.start, s.lower, s.upper);
}

Comparison compare(const RivalModel& own, const std::vector<double>& x, const std::vector<double>& y,
                   std::optional<double> enzyme = std::nullopt, const std::vector<const RateLaw*>& with = {}) {
  // The file's model is fitted first, and its outcome is what the rivals are then compared with.
  // The enzyme is needed twice: in the own model's definition and here, where it decides whether
  // tight binding can be a candidate.
  return batch::compare_rivals(fit_law(own, x, y), own, batch::rivals_of(own, enzyme, with));
}

// Keeps the order of the candidates, so the tests that use it check the order as well as the
// choice.
std::vector<std::string> labels(const std::vector<RivalModel>& rivals) {
  std::vector<std::string> v;
  for (const RivalModel& r : rivals) v.push_back(r.label);
  return v;
}

// ---------------------------------------------------------------------------
// Candidates

TEST(LawRivals, AreTheCataloguesPairsAndTheSixKeepTheirOwn) {
  struct Case {
    const char* own;
    std::optional<double> enzyme;
    std::vector<std::string> expected;
  };
  // The enzyme decides the pair of inhibition laws: without a concentration hyperbolic inhibition
  // has no rival, and with one it gets tight binding. The own law is listed among its candidates,
  // at its place in key order and not always first.
  const std::vector<Case> cases{
      {"substrate-inhibition", std::nullopt, {"michaelis-menten", "substrate-inhibition"}},
      {"dose-response", std::nullopt, {"dose-response", "dose-response-3"}},
      {"tight-binding", 1.0, {"tight-binding", "hyperbolic-inhibition"}},
      {"hyperbolic-inhibition", std::nullopt, {"hyperbolic-inhibition"}},
      {"hyperbolic-inhibition", 1.0, {"tight-binding", "hyperbolic-inhibition"}},
      {"michaelis-menten", std::nullopt, {"michaelis-menten", "hill"}},
      {"uncompetitive", std::nullopt, {"competitive", "noncompetitive", "uncompetitive", "mixed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.own);
    EXPECT_EQ(labels(batch::rivals_of(model_of(c.own, c.enzyme.value_or(0.0)), c.enzyme)), c.expected);
  }
  // The six keep their numbers as keys; the others follow them, each its own.
  EXPECT_EQ(key("michaelis-menten"), 1);
  EXPECT_EQ(key("mixed"), 6);
  // Each key is compared with those collected before it, so after the last name every pair has
  // been checked.
  std::vector<int> keys;
  for (const char* n : {"substrate-inhibition", "tight-binding", "hyperbolic-inhibition", "dose-response",
                        "dose-response-3"}) {
    EXPECT_GT(key(n), 6) << n;
    for (int k : keys) EXPECT_NE(k, key(n)) << n;
    keys.push_back(key(n));
  }
  // An unknown name gives 0, which no law may have. The tests below give the same key to a user's
  // own equation.
  EXPECT_EQ(key("no-such-law"), 0);
}

TEST(LawRivals, AUserEquationStandsAloneUnlessOthersAreNamed) {
  ModelDefinition d{"USER EQUATION", "y = P2*X1/(P1 + X1)", 2, 1, {1.0}, {"Km", "Vmax"}};
  // Key 0 and a null law mark a model from outside the catalogue. With no law there are no
  // catalogue pairs to look up, so the equation is its own only candidate.
  const RivalModel own{0, "equation", nullptr, d};
  EXPECT_EQ(labels(batch::rivals_of(own, std::nullopt)), std::vector<std::string>{"equation"});
  // Named twice, or naming the user's own: each candidate once, in key order.
  const auto with = batch::rivals_of(own, std::nullopt, {&law("substrate-inhibition"), &law("michaelis-menten"),
                                                         &law("substrate-inhibition")});
  // Key 0 puts the equation first, then Michaelis-Menten with 1, then substrate inhibition with a
  // key above 6, although the list named that one first and twice.
  EXPECT_EQ(labels(with), (std::vector<std::string>{"equation", "michaelis-menten", "substrate-inhibition"}));
}

// ---------------------------------------------------------------------------
// Where a rival's estimates come from

const std::vector<double> kS{0.25, 0.5, 1, 2, 4, 8, 16, 32, 64, 128};
// Twelve doses evenly spaced on a log scale from 0.01 to 1000, each about 2.848 times the one
// before, which is 10 to the power 5/11. They reach both plateaus of a curve whose IC50 is 3.
const std::vector<double> kD{0.01, 0.028480358684358019, 0.081113083078968723, 0.23101297000831592,
                             0.65793322465756787, 1.873817422860383, 5.3366992312063068, 15.199110829529332,
                             43.287612810830574, 123.28467394420659, 351.11917342151276, 1000};
// Starts at zero inhibitor, where both inhibition laws give the full rate V0, and is dense around
// 1, the enzyme concentration generate() takes by default.
const std::vector<double> kI{0, 0.25, 0.5, 1, 1.5, 2, 3, 4, 6, 8, 12, 16};

// The deterministic pseudo-noise of the R script: scale * sin(7 i), i from 1.
std::vector<double> with_sine_noise(std::vector<double> y, double scale) {
  // The index is shifted by one to count from 1 as R does. With scale 2 the first row moves by 2 *
  // sin(7), about 1.31. The reference sums of squares below hold only for exactly this noise.
  for (std::size_t i = 0; i < y.size(); ++i) y[i] += scale * std::sin(7.0 * static_cast<double>(i + 1));
  return y;
}

// The rate peaks at s = sqrt(km * ksi) and falls beyond it. With 2, 10 and 20 the peak is near
// 6.3, and at s = 128 the rate is about 1.35, where Michaelis-Menten with the same Km and Vmax
// gives 9.85. That gap makes the rows clear.
double substrate_inhibition(double s, double km, double vmax, double ksi) { return vmax * s / (km + s * (1 + s / ksi)); }
// Falls from top to bottom as d grows when h is positive, and passes halfway at d = ic50: with
// bottom 10, top 100 and ic50 3 the value at 3 is 55.
double logistic(double d, double bottom, double top, double ic50, double h) {
  return bottom + (top - bottom) / (1 + std::pow(d / ic50, h));
}
// The exact solution for an inhibitor used up by binding; e must be above zero, as the result is
// divided by it. With e = 1, v0 = 100, k = 0.2 and i = 1 the root is sqrt(2.2 * 2.2 - 4), about
// 0.917, and the rate about 35.8. Hyperbolic inhibition gives 16.7 there, so the two laws are easy
// to tell apart.
double tight_binding(double i, double e, double v0, double k) {
  return v0 * (1 - ((e + i + k) - std::sqrt((e + i + k) * (e + i + k) - 4 * e * i)) / (2 * e));
}

TEST(LawRivals, TakeTheEstimatesOfTheParameterOfTheSameNameElseTheirSelfStart) {
  std::vector<double> y;
  // The rows carry no noise, so the checks below depend only on where the estimates come from.
  for (double s : kS) y.push_back(substrate_inhibition(s, 2, 10, 20));
  const RivalModel si = model_of("substrate-inhibition");
  // The estimates differ from the true 2, 10 and 20, and the bounds are odd numbers, so a value
  // copied from the file cannot be mistaken for one a self-start worked out.
  const batch::FileOutcome o = fit_rows(si, kS, y, {1.5, 9, 30}, {0.011, 1.1, 0.3}, {101, 1001, 3000});
  const Comparison cmp = batch::compare_rivals(o, si, batch::rivals_of(si, std::nullopt));
  ASSERT_TRUE(cmp.compared);
  const CandidateFit* mm = cmp.candidate(1);
  ASSERT_NE(mm, nullptr);
  EXPECT_FALSE(mm->own);
  // Compared exactly: the values are copied, not computed again. Ksi, which Michaelis-Menten
  // lacks, is left out along with its bounds.
  EXPECT_EQ(mm->pinit, (std::vector<double>{1.5, 9}));
  EXPECT_EQ(mm->lo, (std::vector<double>{0.011, 1.1}));
  EXPECT_EQ(mm->hi, (std::vector<double>{101, 1001}));
  const CandidateFit* own = cmp.candidate(key("substrate-inhibition"));
  ASSERT_TRUE(own && own->own);
  EXPECT_EQ(own->pinit, (std::vector<double>{1.5, 9, 30}));

  // Michaelis-Menten compared with substrate inhibition as well: Km and Vmax
  // from the file, Ksi (and the Hill coefficient) from the law's self-start,
  // which puts its bounds a thousand times either side.
  const RivalModel mmm = model_of("michaelis-menten");
  const batch::FileOutcome o1 = fit_rows(mmm, kS, y, {1.5, 9}, {0.011, 1.1}, {101, 1001});
  const Comparison with = batch::compare_rivals(o1, mmm, batch::rivals_of(mmm, std::nullopt, {&law("substrate-inhibition")}));
  // Michaelis-Menten, its catalogue rival hill, and the law named in addition.
  ASSERT_EQ(with.candidates.size(), 3u);
  const CandidateFit* si_rival = with.candidate(key("substrate-inhibition"));
  ASSERT_NE(si_rival, nullptr);
  ASSERT_EQ(si_rival->pinit.size(), 3u);
  // Index 0 is Km, 1 is Vmax and 2 is Ksi. The first two must repeat the file's values, and only
  // the third may come from the self-start.
  EXPECT_EQ(si_rival->pinit[0], 1.5);
  EXPECT_EQ(si_rival->lo[1], 1.1);
  EXPECT_GT(si_rival->pinit[2], 0.0);
  EXPECT_DOUBLE_EQ(si_rival->lo[2], si_rival->pinit[2] / 1000);
  EXPECT_DOUBLE_EQ(si_rival->hi[2], si_rival->pinit[2] * 1000);
  EXPECT_TRUE(si_rival->fitted) << si_rival->message;
  // The rows were made by this law without noise, so it must win although the file's own model is
  // the simpler one.
  EXPECT_EQ(with.verdict.best, key("substrate-inhibition")) << with.verdict.text;

  // The four-parameter logistic's top, IC50 and h are the three-parameter one's.
  std::vector<double> yd;
  for (double d : kD) yd.push_back(logistic(d, 10, 100, 3, 1.2));
  const RivalModel four = model_of("dose-response");
  // The estimates stand in the order bottom, top, IC50, h.
  const Comparison dose = batch::compare_rivals(fit_rows(four, kD, yd, {5, 90, 2, 1}, {-900, 9, 0.002, 0.1}, {900, 900, 2000, 10}),
                                                four, batch::rivals_of(four, std::nullopt));
  const CandidateFit* three = dose.candidate(key("dose-response-3"));
  ASSERT_NE(three, nullptr);
  // Without the bottom each value moves one place to the left. Matching by position would have
  // given a top of 5; matching by name gives 90.
  EXPECT_EQ(three->pinit, (std::vector<double>{90, 2, 1}));
  EXPECT_EQ(three->hi, (std::vector<double>{900, 2000, 10}));
}

TEST(LawRivals, ARivalWithNothingToStartFromIsNotFitted) {
  // A user's equation with parameters of its own names, compared with a law
  // of two X columns: that law has no self-start and no estimate to take.
  ModelDefinition d{"USER EQUATION", "y = P2*X1/(P1 + X1)", 2, 1, {1.0}, {"a", "b"}};
  const RivalModel own{0, "equation", nullptr, d};
  std::vector<double> y;
  for (double s : kS) y.push_back(10 * s / (2 + s));
  // The names a and b match no parameter of either law named below, so nothing can be carried over
  // from these estimates.
  const batch::FileOutcome o = fit_rows(own, kS, y, {1, 8}, {0.001, 0.008}, {1000, 8000});
  const Comparison cmp =
      batch::compare_rivals(o, own, batch::rivals_of(own, std::nullopt, {&law("competitive"), &law("michaelis-menten")}));
  ASSERT_TRUE(cmp.compared);
  const CandidateFit* competitive = cmp.candidate(3);
  ASSERT_NE(competitive, nullptr);
  // A candidate that cannot start stays in the list with its reason and does not stop the
  // comparison: cmp.compared above is still true.
  EXPECT_FALSE(competitive->fitted);
  EXPECT_EQ(competitive->message, "nothing to start its Km from: the file's model has no parameter of that name");
  // Michaelis-Menten starts itself, and restates the user's model exactly.
  const CandidateFit* mm = cmp.candidate(1);
  ASSERT_TRUE(mm && mm->fitted) << (mm ? mm->message : "");
  // The same curve in other parameter names must reach the same minimum. Candidate 0 is the user's
  // equation, by its key.
  EXPECT_NEAR(mm->result.stats.ssr, cmp.candidate(0)->result.stats.ssr, 1e-12);
  // Not nested by the catalogue, so tied.
  EXPECT_EQ(cmp.verdict.text, "cannot discriminate between models equation and michaelis-menten");
}

// ---------------------------------------------------------------------------
// Verdicts on generated rows

enum class Made { MichaelisMenten, SubstrateInhibition, FourParameter, ThreeParameter, TightBinding, Hyperbolic };

struct Generated {
  std::vector<double> x, y;
};

// Two replicates of each level, relative noise (additive for the logistic)
// from the fixed generator.
Generated generate(Made m, std::uint64_t seed, double enzyme = 1.0) {
  // The rows depend only on the law, the seed and the enzyme, so calls with the same arguments
  // give the same rows whichever model the file is said to have.
  Noise noise(seed);
  Generated g;
  // Each law gets levels that cover its whole curve: ten substrate levels, or twelve doses or
  // inhibitor levels, hence 20 or 24 rows with the replicates.
  const std::vector<double>& levels =
      m == Made::MichaelisMenten || m == Made::SubstrateInhibition ? kS
      : m == Made::FourParameter || m == Made::ThreeParameter      ? kD
                                                                   : kI;
  for (int rep = 0; rep < 2; ++rep) {
    for (double x : levels) {
      double v = 0.0;
      switch (m) {
        case Made::MichaelisMenten: v = 10 * x / (2 + x) * (1 + 0.03 * noise.normal()); break;
        case Made::SubstrateInhibition: v = substrate_inhibition(x, 2, 10, 20) * (1 + 0.03 * noise.normal()); break;
        // The noise is added with the same scale at each dose. In proportion to the value it would
        // all but vanish on the three-parameter curve, which falls to 0.
        case Made::FourParameter: v = logistic(x, 20, 100, 3, 1.2) + 2 * noise.normal(); break;
        case Made::ThreeParameter: v = logistic(x, 0, 100, 3, 1.2) + 2 * noise.normal(); break;
        // Only this law uses the enzyme. The hyperbolic rows are made with the same constant 0.2,
        // so the two sets differ just by the inhibitor that binding uses up.
        case Made::TightBinding: v = tight_binding(x, enzyme, 100, 0.2) * (1 + 0.03 * noise.normal()); break;
        case Made::Hyperbolic: v = 100 / (1 + x / 0.2) * (1 + 0.03 * noise.normal()); break;
      }
      g.x.push_back(x);
      g.y.push_back(v);
    }
  }
  return g;
}

struct ClearCase {
  Made made;
  const char* made_by;
  std::vector<const char*> owns;  // the file's model: the one that made the rows, and its rival
  std::optional<double> enzyme;
  // Made by the simpler law of a nested pair: its F test still rejects it
  // on about one set of rows in twenty (the test's 5 %); the larger law is then chosen.
  bool simpler_of_pair;
};

TEST(LawRivalVerdicts, PickTheLawThatMadeClearRows) {
  // Each listed file model must have the law that made the rows among its candidates, and two
  // candidates in all. Michaelis-Menten is therefore no file model here: its own rival is hill,
  // not substrate inhibition.
  const std::vector<ClearCase> cases{
      {Made::MichaelisMenten, "michaelis-menten", {"substrate-inhibition"}, std::nullopt, true},
      {Made::SubstrateInhibition, "substrate-inhibition", {"substrate-inhibition"}, std::nullopt, false},
      {Made::FourParameter, "dose-response", {"dose-response", "dose-response-3"}, std::nullopt, false},
      {Made::ThreeParameter, "dose-response-3", {"dose-response", "dose-response-3"}, std::nullopt, true},
      {Made::TightBinding, "tight-binding", {"tight-binding", "hyperbolic-inhibition"}, 1.0, false},
      {Made::Hyperbolic, "hyperbolic-inhibition", {"tight-binding", "hyperbolic-inhibition"}, 1.0, false},
  };
  constexpr int kSeeds = 20;
  for (const ClearCase& c : cases) {
    for (const char* own_name : c.owns) {
      int picked = 0;
      for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE(std::string("made by ") + c.made_by + ", file model " + own_name + ", seed " + std::to_string(seed));
        const Generated g = generate(c.made, seed);
        const Comparison cmp = compare(model_of(own_name, c.enzyme.value_or(0.0)), g.x, g.y, c.enzyme);
        ASSERT_TRUE(cmp.compared) << cmp.message;
        ASSERT_EQ(cmp.candidates.size(), 2u);
        // Both fits must be ranked, or the right law could win just because its rival had failed.
        for (const CandidateFit& f : cmp.candidates) EXPECT_TRUE(f.ranked) << f.label << ": " << f.message;
        // Clear rows are never a tie.
        ASSERT_TRUE(cmp.verdict.best.has_value());
        EXPECT_TRUE(cmp.verdict.tied.empty()) << cmp.verdict.text;
        if (cmp.verdict.best == key(c.made_by)) {
          ++picked;
          EXPECT_EQ(cmp.verdict.text, std::string("model ") + c.made_by);
        } else {
          // Another law may win only where the rows came from the simpler of a nested pair, and
          // then only because the F test rejected that law. Anywhere else a wrong choice fails the
          // test at once.
          EXPECT_TRUE(c.simpler_of_pair) << cmp.verdict.text;
          // A nested test is looked up by the key of its simpler law.
          const batch::NestedTest* t = cmp.test_of(key(c.made_by));
          ASSERT_NE(t, nullptr);
          EXPECT_TRUE(t->rejects());
        }
      }
      SCOPED_TRACE(std::string("made by ") + c.made_by + ", file model " + own_name);
      // At a 5 % level about one wrong rejection is expected in 20 seeds, and up to three are
      // allowed, so 17 right choices are enough. Laws without that error rate must be picked for
      // all 20. The seeds are fixed, so the count does not change between runs.
      EXPECT_GE(picked, c.simpler_of_pair ? kSeeds - 3 : kSeeds);
    }
  }
}

TEST(LawRivalVerdicts, AmbiguousRowsKeepTheSimplerLawOrCannotDiscriminate) {
  for (std::uint64_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Substrate inhibition far beyond the largest S, on six rows: nothing
    // tells it from Michaelis-Menten, which it holds, so the simpler law stays.
    Noise noise(seed);
    std::vector<double> s{0.5, 1, 2, 4, 8, 16}, y;
    // With Ksi at 10000 the largest S, 16, changes the rate from 8.889 to about 8.876, some 0.14
    // %, which is lost in noise of 3 %.
    for (double x : s) y.push_back(substrate_inhibition(x, 2, 10, 1e4) * (1 + 0.03 * noise.normal()));
    const Comparison si = compare(model_of("substrate-inhibition"), s, y);
    ASSERT_TRUE(si.compared);
    EXPECT_EQ(si.verdict.best, 1) << si.verdict.text;
    const batch::NestedTest* t = si.test_of(1);
    // A test that was never computed would not reject either, so computed is checked before the
    // result means anything.
    ASSERT_TRUE(t && t->computed);
    // Michaelis-Menten is reached only as Ksi grows without limit, not at a value inside its
    // range, so the F test of this pair is approximate.
    EXPECT_TRUE(t->approximate);
    EXPECT_FALSE(t->rejects());

    // An enzyme concentration far below Kapp depletes no inhibitor: the two
    // laws, neither of which holds the other, fit alike.
    const double e = 1e-4;
    // A second generator from the same seed keeps these rows independent of how many numbers the
    // first half of the loop has drawn.
    Noise n2(seed);
    std::vector<double> yi;
    // At i = 1 the tight-binding rate is about 50.001 and the hyperbolic one 50, so even without
    // noise the rows could hardly separate them.
    for (double x : kI) yi.push_back(tight_binding(x, e, 100, 1.0) * (1 + 0.03 * n2.normal()));
    for (const char* own : {"tight-binding", "hyperbolic-inhibition"}) {
      const Comparison tb = compare(model_of(own, e), kI, yi, e);
      ASSERT_TRUE(tb.compared);
      // With no nesting there is no F test to settle the matter, so the verdict must be a tie
      // whichever of the two is the file's model.
      EXPECT_TRUE(tb.tests.empty());
      EXPECT_EQ(tb.verdict.text, "cannot discriminate between models tight-binding and hyperbolic-inhibition");
      EXPECT_EQ(tb.verdict.tied, (std::vector<int>{key("tight-binding"), key("hyperbolic-inhibition")}));
    }
  }
}

// ---------------------------------------------------------------------------
// The F tests of nested pairs against R (rivals_reference.R)

struct AnovaCase {
  const char* own;
  const char* simpler;
  std::vector<double> x, y;
  // The values are tied together by F = ((ssr_simpler - ssr_larger) / df1) / (ssr_larger / df2).
  // For the dose-response pair that is 19.687 / (2.13047 / 8), or 73.93. Here df2 is the rows less
  // the larger law's parameters: 12 - 4 = 8, and 10 - 3 = 7 for the other pair.
  double ssr_simpler, ssr_larger, f, p;
  int df1, df2;
  bool approximate;
};

// Takes a plain function pointer, so a lambda passed here must capture nothing.
std::vector<double> levels_of(const std::vector<double>& x, double (*f)(double)) {
  std::vector<double> y;
  for (double v : x) y.push_back(f(v));
  return y;
}

TEST(LawRivalTests, MatchRsAnovaOfTheNestedFits) {
  // Changing a level, a parameter or a noise scale makes the figures from R invalid; they must
  // then be computed again with the R script.
  const std::vector<AnovaCase> cases{
      {"dose-response", "dose-response-3", kD,
       with_sine_noise(levels_of(kD, [](double d) { return logistic(d, 1, 96, 3, 1.2); }), 2.0), 21.8174577257,
       2.1304680302, 73.925501501, 2.58971730923e-05, 1, 8, false},
      {"substrate-inhibition", "michaelis-menten", kS,
       with_sine_noise(levels_of(kS, [](double s) { return substrate_inhibition(s, 2, 10, 1000); }), 0.15),
       0.203432144298, 0.021450274206, 59.3872636969, 0.000115644798658, 1, 7, true},
  };
  for (const AnovaCase& c : cases) {
    SCOPED_TRACE(c.own);
    const Comparison cmp = compare(model_of(c.own), c.x, c.y);
    ASSERT_TRUE(cmp.compared);
    const CandidateFit* s = cmp.candidate(key(c.simpler));
    const CandidateFit* l = cmp.candidate(key(c.own));
    ASSERT_TRUE(s && l && s->ranked && l->ranked);
    // Tolerances are relative, because the sums of squares range from about 0.02 to 22.
    EXPECT_NEAR(s->result.stats.ssr, c.ssr_simpler, 1e-6 * c.ssr_simpler);
    EXPECT_NEAR(l->result.stats.ssr, c.ssr_larger, 1e-6 * c.ssr_larger);
    const batch::NestedTest* t = cmp.test_of(key(c.simpler));
    ASSERT_TRUE(t && t->computed);
    EXPECT_EQ(t->larger, key(c.own));
    EXPECT_EQ(t->approximate, c.approximate);
    EXPECT_EQ(t->df1, c.df1);
    EXPECT_EQ(t->df2, c.df2);
    EXPECT_NEAR(t->f, c.f, 1e-6 * c.f);
    // Ten times looser than for F: far out in the tail a small relative error in F grows several
    // times over in the p-value.
    EXPECT_NEAR(t->p_value, c.p, 1e-5 * c.p);
    EXPECT_EQ(cmp.verdict.best, key(c.own)) << cmp.verdict.text;
  }
}

// ---------------------------------------------------------------------------
// The named candidates in the formats and the figure

TEST(LawRivalFormats, NameTheCandidatesInEveryFormat) {
  const Generated g = generate(Made::SubstrateInhibition, 1);
  const RivalModel si = model_of("substrate-inhibition");
  batch::FileResult r;
  // The outcome is stored first because the comparison on the next line is made from it. The
  // writers take the two together as one result.
  r.outcome = fit_law(si, g.x, g.y);
  r.comparison = batch::compare_rivals(r.outcome, si, batch::rivals_of(si, std::nullopt));
  ASSERT_TRUE(r.comparison->compared);

  const std::string text = batch::make_text_writer({true, false, {}, false})->render(r);
  // Labels are aligned to the right at the width of the longest: michaelis-menten has 16
  // characters and substrate-inhibition 20, hence the four spaces.
  EXPECT_NE(text.find("    michaelis-menten  ONE SITE MICHAELIS-MENTEN MODEL"), std::string::npos) << text;
  EXPECT_NE(text.find("substrate-inhibition  SUBSTRATE INHIBITION MODEL"), std::string::npos) << text;
  EXPECT_NE(text.find("    michaelis-menten against substrate-inhibition:  F = "), std::string::npos) << text;
  EXPECT_NE(text.find("(approximate (conservative)"), std::string::npos) << text;
  EXPECT_NE(text.find("\nVerdict: model substrate-inhibition\n"), std::string::npos) << text;

  // Parsing is a check in itself: it throws if the writer's output is not valid JSON.
  const auto json = nlohmann::json::parse(batch::make_json_writer({true, false, {}, false})->render(r));
  EXPECT_EQ(json["own_model"], "substrate-inhibition");
  ASSERT_EQ(json["candidates"].size(), 2u);
  EXPECT_EQ(json["candidates"][0]["model"], "michaelis-menten");
  EXPECT_EQ(json["candidates"][1]["name"], "SUBSTRATE INHIBITION MODEL");
  EXPECT_EQ(json["candidates"][1]["parameters"][2]["meaning"], "Ksi");
  EXPECT_EQ(json["tests"][0]["simpler"], "michaelis-menten");
  EXPECT_EQ(json["tests"][0]["larger"], "substrate-inhibition");
  EXPECT_EQ(json["tests"][0]["approximate"], true);
  EXPECT_EQ(json["verdict"]["best"], "substrate-inhibition");

  const std::string csv = batch::make_csv_writer({true, true, {}, false})->render(r);
  // A search that may match only at position 0 tests for a prefix. The fields 0,2 here and 1,3 on
  // the next line fit a rival of two parameters and the file's own model of three.
  EXPECT_EQ(csv.rfind("rows.dat,michaelis-menten,ONE SITE MICHAELIS-MENTEN MODEL,0,2,", 0), 0u) << csv;
  EXPECT_NE(csv.find("\nrows.dat,substrate-inhibition,SUBSTRATE INHIBITION MODEL,1,3,"), std::string::npos) << csv;

  // The figure draws the verdict's law solid and its rival dashed, each by its own equation.
  const std::string svg = batch::comparison_figure(r.outcome, *r.comparison);
  EXPECT_NE(svg.find("class=\"solid-model\">model substrate-inhibition</text>"), std::string::npos);
  EXPECT_NE(svg.find(">model michaelis-menten ONE</text>"), std::string::npos);
  EXPECT_NE(svg.find("<polyline class=\"curve\""), std::string::npos);
  EXPECT_NE(svg.find("<polyline class=\"rival\" fill=\"none\" stroke=\"#555555\" stroke-width=\"1.3\" "
                     "stroke-linejoin=\"round\" stroke-dasharray=\"7 4\" points=\"74.00,"),
            std::string::npos);
  EXPECT_NE(svg.find("Ksi"), std::string::npos);
  // A curve point that could not be computed would be written as nan among the coordinates, so the
  // whole figure is searched for it.
  EXPECT_EQ(svg.find("nan"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The batch program's runs

struct BatchRun {
  // A value the program does not return in these tests, so a run that never set it cannot pass for
  // a success.
  int status = -1;
  std::string out, err;
};

// Runs the program's main function inside the test process with string streams in place of the
// standard ones. Standard input is empty, so the arguments have to name the files.
BatchRun run(std::vector<std::string> args) {
  std::istringstream in;
  std::ostringstream out, err;
  BatchRun r;
  r.status = batch::batch_main(args, {in, out, err, false});
  r.out = out.str();
  r.err = err.str();
  return r;
}

const std::string kSubstrateTable = std::string(ORVELANT_SOURCE_DIR) + "/examples/substrate_inhibition.csv";
const std::string kMichaelisMentenFile = std::string(ORVELANT_SOURCE_DIR) + "/examples/treated_enzyme_model1.dat";

TEST(LawRivalRuns, ALawBeyondTheSixIsComparedWithItsRivals) {
  const BatchRun r = run({"--compare", "--model", "substrate-inhibition", "-f", "json", kSubstrateTable});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  // The output is an array with one entry for each file, even when there is a single file.
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0]["own_model"], "substrate-inhibition");
  ASSERT_EQ(j[0]["candidates"].size(), 2u);
  EXPECT_EQ(j[0]["candidates"][0]["model"], "michaelis-menten");
  EXPECT_EQ(j[0]["verdict"]["best"], "substrate-inhibition");
}

TEST(LawRivalRuns, AUserEquationIsComparedOnlyWithTheLawsNamed) {
  const std::vector<std::string> equation{"--compare", "--equation", "v = P2*X1/(P1 + X1)", "--names", "Km,Vmax",
                                          "--start", "P1=1,P2=8", "-f", "json"};
  // The options are kept apart from the file so that the second run can reuse them and put
  // --compare-with in front of the file.
  std::vector<std::string> alone = equation;
  alone.push_back(kSubstrateTable);
  const BatchRun a = run(alone);
  ASSERT_EQ(a.status, 0) << a.err;
  const auto ja = nlohmann::json::parse(a.out);
  ASSERT_EQ(ja[0]["candidates"].size(), 1u);
  EXPECT_EQ(ja[0]["candidates"][0]["model"], "equation");
  EXPECT_EQ(ja[0]["verdict"]["text"], "model equation");

  // Michaelis-Menten typed as an equation fits as the built-in law does:
  // the two cannot be told apart, and the built-in is nested in substrate inhibition.
  std::vector<std::string> with = equation;
  with.insert(with.end(), {"--compare-with", "michaelis-menten,substrate-inhibition", kSubstrateTable});
  const BatchRun w = run(with);
  ASSERT_EQ(w.status, 0) << w.err;
  const auto jw = nlohmann::json::parse(w.out);
  ASSERT_EQ(jw[0]["candidates"].size(), 3u);
  EXPECT_EQ(jw[0]["candidates"][1]["model"], "michaelis-menten");
  EXPECT_NEAR(jw[0]["candidates"][0]["ssr"].get<double>(), jw[0]["candidates"][1]["ssr"].get<double>(), 1e-9);
  // Only the two catalogue laws are a nested pair. The typed equation gets no F test, though it
  // has the same formula as the simpler of them.
  ASSERT_EQ(jw[0]["tests"].size(), 1u);
  EXPECT_EQ(jw[0]["tests"][0]["simpler"], "michaelis-menten");
  EXPECT_EQ(jw[0]["verdict"]["best"], "substrate-inhibition");
}

TEST(LawRivalRuns, OneOfTheSixTakesTheLawsNamedBesideItsOwnRivals) {
  const BatchRun r = run({"--compare", "--compare-with", "substrate-inhibition", kMichaelisMentenFile});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n    michaelis-menten  ONE SITE MICHAELIS-MENTEN MODEL  own  2"), std::string::npos) << r.out;
  // With laws named, labels replace numbers and are padded to the 20 characters of
  // substrate-inhibition: hill gets 16 spaces, michaelis-menten four.
  EXPECT_NE(r.out.find("\n                hill  ONE SITE SIGMOIDAL HILL MODEL"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nsubstrate-inhibition  SUBSTRATE INHIBITION MODEL"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("    michaelis-menten against hill:  F = "), std::string::npos) << r.out;
  // Without --compare-with the six are numbered as ever.
  const BatchRun plain = run({"--compare", kMichaelisMentenFile});
  EXPECT_NE(plain.out.find("\n   1  ONE SITE MICHAELIS-MENTEN MODEL  own  2"), std::string::npos) << plain.out;
}

TEST(LawRivalRuns, TheReadmesWorkedExampleIsWhatTheProgramPrints) {
  const std::string readme = read_file(std::filesystem::path(ORVELANT_SOURCE_DIR) / "README.md");
  // The command line has to stand in the README exactly as written here, indentation included,
  // because the output shown is found by it.
  const auto shown = readme_output(
      readme, "    $ build/orvelant-batch --compare --model substrate-inhibition examples/substrate_inhibition.csv\n");
  ASSERT_TRUE(shown.has_value());
  BatchRun r = run({"--compare", "--model", "substrate-inhibition", kSubstrateTable});
  ASSERT_EQ(r.status, 0) << r.err;
  // The run names the table by the path it was given.
  const std::string given = "==> " + kSubstrateTable + " <==";
  // Checked before the replacement below, which overwrites that many characters whatever they are.
  ASSERT_EQ(r.out.rfind(given, 0), 0u) << r.out;
  r.out.replace(0, given.size(), "==> examples/substrate_inhibition.csv <==");
  // The whole text is compared, so a change to the layout or to a printed digit means the README's
  // example has to be updated too.
  EXPECT_EQ(*shown, r.out);
}

TEST(LawRivalRuns, MisusedCompareWithIsAUsageError) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // An empty message marks the one case that must succeed.
  const std::vector<Case> cases{
      {{"--compare-with", "hill", kMichaelisMentenFile}, "--compare-with goes with --compare"},
      {{"--compare", "--compare-with", "hill,nope", kMichaelisMentenFile},
       "--compare-with names \"nope\", which is no rate law's name (see --model)"},
      {{"--compare", "--compare-with", "", kMichaelisMentenFile}, ""},
      {{"--compare", "--compare-with", "tight-binding", kMichaelisMentenFile}, "--compare-with tight-binding needs --enzyme"},
      {{"--compare", "--compare-with", "hill", kSubstrateTable},
       "--compare-with goes with --model NAME beyond the six or --equation for tables and plates: without them the "
       "comparison fits the six models of the columns"},
  };
  for (const Case& c : cases) {
    // The last argument is the file, and the one before it is the list given to --compare-with,
    // which tells the cases apart.
    SCOPED_TRACE(c.args[c.args.size() - 2]);
    const BatchRun r = run(c.args);
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;  // an empty list names nothing
      continue;
    }
    // Misuse ends with 2, unlike the 1 expected elsewhere for a data file that is refused.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orvelant-batch: " + c.message + "\nRun with --help for more information.\n");
  }
}

}  // namespace
}  // namespace orvelant::testing::compare
