// The self-starting rule on data sets of known mechanism: realistic designs
// of each model, and the fit it starts lands on the lowest sum of squares a
// fit from the true parameters finds. Also the first guess itself on exact
// data and the bounds and overrides.

#include "data/self_start.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "batch/table_fit.hpp"
#include "support/kinetic_designs.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant::testing {
namespace {

std::vector<double> fitted_ssr_from(int model, const Generated& g, const StartBox& box) {
  const std::optional<TrialResult> r = batch::trial_fit(model, {g.s, g.i, g.v}, box);
  return r ? std::vector<double>{r->ssr} : std::vector<double>{};
}

TEST(SelfStart, ReachesTheLowestSumOfSquaresOfAFitFromTheTruthOnEveryDesign) {
  const std::vector<Design> all = designs();
  ASSERT_GE(all.size(), 60u);
  int reached = 0;
  for (std::size_t n = 0; n < all.size(); ++n) {
    const Design& d = all[n];
    const Model& model = catalogue_model(d.model);
    const Generated g = generate(d);
    const RateRows rows{g.s, g.i, g.v};
    const StartChoice choice = choose_start(model, rows, {}, [&](const StartBox& box) {
      return batch::trial_fit(d.model, rows, box);
    });
    const std::vector<double> self = fitted_ssr_from(d.model, g, choice.box);
    // The truth inside the self-started box, and fitted in that box: a
    // constant the data cannot fix runs to a bound, and a wider box would
    // reach further.
    StartBox from_truth = choice.box;
    from_truth.start = d.truth;
    for (std::size_t k = 0; k < d.truth.size(); ++k) {
      EXPECT_GT(d.truth[k], choice.box.lower[k]) << "design " << n << " P" << k + 1;
      EXPECT_LT(d.truth[k], choice.box.upper[k]) << "design " << n << " P" << k + 1;
    }
    const std::vector<double> truth = fitted_ssr_from(d.model, g, from_truth);
    ASSERT_EQ(self.size(), 1u) << "design " << n;
    ASSERT_EQ(truth.size(), 1u) << "design " << n;
    // The chosen start's fit is the one the refinement kept.
    EXPECT_EQ(self[0], *choice.ssr) << "design " << n;
    EXPECT_LE(self[0], truth[0] * (1 + 1e-6)) << "design " << n << " model " << d.model << " seed " << d.seed;
    reached += self[0] <= truth[0] * (1 + 1e-6);
  }
  RecordProperty("reached", reached);
}

// On rates without noise, the linearised guess alone is the truth: the lines
// are exact.
TEST(SelfStart, FirstGuessIsExactOnNoiselessMichaelisMentenFamilyData) {
  for (int m : {1, 3, 4, 5, 6}) {
    Design d = designs()[static_cast<std::size_t>((m - 1) * 12)];
    d.noise = 0.0;
    const Generated g = generate(d);
    const StartBox box = first_guess(catalogue_model(m), {g.s, g.i, g.v});
    ASSERT_EQ(box.start.size(), d.truth.size());
    for (std::size_t k = 0; k < d.truth.size(); ++k) {
      EXPECT_NEAR(box.start[k], d.truth[k], 1e-9 * d.truth[k]) << "model " << m << " P" << k + 1;
    }
  }
}

TEST(SelfStart, HillGuessFindsTheExponentFromTheMiddleOfTheCurve) {
  Design d = designs()[12];
  d.noise = 0.0;
  const Generated g = generate(d);
  const StartBox box = first_guess(catalogue_model(2), {g.s, g.i, g.v});
  // Vmax is guessed just above the largest rate, so the logit line bends a
  // little: the exponent within 30 %, K within a factor of 2.
  EXPECT_NEAR(box.start[2], 2.2, 0.3 * 2.2);
  EXPECT_GT(box.start[0], 45.0 / 2);
  EXPECT_LT(box.start[0], 45.0 * 2);
}

TEST(SelfStart, BoundsAreAThousandfoldEachWayAndTheHillExponentTenfold) {
  const StartBox box = bounds_around(catalogue_model(2), std::vector<double>{4.0, -2.0, 1.5});
  EXPECT_EQ(box.lower, (std::vector<double>{0.004, -2000.0, 0.1}));
  EXPECT_EQ(box.upper, (std::vector<double>{4000.0, -0.002, 10.0}));
}

TEST(SelfStart, UserValuesReplaceTheGuessAndAGivenStartIsNotRefined) {
  const std::vector<double> s{1, 2, 4, 8, 16};
  const std::vector<double> v{1, 1.6, 2.3, 2.9, 3.3};
  int calls = 0;
  const TrialFit count = [&](const StartBox&) {
    ++calls;
    return std::optional<TrialResult>(TrialResult{1.0, {2.0, 3.0}});
  };
  StartOverrides given;
  given.upper = {std::nullopt, 50.0};
  const StartChoice bounded = choose_start(catalogue_model(1), {s, {}, v}, given, count);
  EXPECT_EQ(bounded.box.upper[1], 50.0);
  // The guess, each parameter times and over 4, and one restart from the
  // best fit that gains nothing.
  EXPECT_EQ(calls, 6);
  EXPECT_EQ(bounded.fits, 6);

  calls = 0;
  given.start = {2.5};
  const StartChoice started = choose_start(catalogue_model(1), {s, {}, v}, given, count);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(started.box.start[0], 2.5);
  EXPECT_EQ(started.box.lower[0], 0.0025);
  EXPECT_EQ(started.box.upper[1], 50.0);
}

}  // namespace
}  // namespace orvelant::testing
