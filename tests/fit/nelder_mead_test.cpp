// The simplex start: the initial simplex, the one-parameter centroid, the
// clamping of every point into the box, and the objective.

#include "fit/nelder_mead.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "support/model_fixture.hpp"

namespace orvelant::testing {
namespace {

// With no iterations the result is the best vertex of the initial simplex,
// so data that one vertex fits exactly shows where that vertex stands.
TEST(NelderMead, InitialSimplexStepsOneParameterPerVertex) {
  struct Case {
    const char* what;
    std::vector<double> y;  // at X1 = 0 and X1 = 1 for Y = P1 + P2 * X1
    std::vector<double> best;
  };
  const Case cases[] = {
      {"start vertex", {1.0, 1.0}, {1.0, 0.0}},
      {"10 % step of a non-zero parameter", {(0.1 + 1.0) * 1.0, (0.1 + 1.0) * 1.0}, {(0.1 + 1.0) * 1.0, 0.0}},
      {"absolute step of a zero parameter", {1.0, 1.1}, {1.0, 0.1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelFixture f("Y=P1+P2*X1", 2, 1, {0, 1}, c.y);
    const std::vector<double> var = f.var({1, 0});
    std::vector<double> steps{0.1, 0.1}, xbest(2);
    nelder_mead(std::vector<double>{1, 0}, f.data(), var, f.bounds, steps, 1e-8, 0, xbest);
    EXPECT_EQ(xbest, c.best);
    std::vector<double> again = xbest;
    EXPECT_EQ(ssr(again, f.data(), var, f.bounds), 0.0);
  }
}

TEST(NelderMead, OneParameterCentroidIsTheOtherVertex) {
  // Y = P1 with y = 2 from P1 = 1: vertices 1 (SSR 1) and 1.1 (SSR 0.81).
  // The centroid is 1.1, the reflection 1.2 beats the best, so the
  // expansion 2 * (1.1 - 1) + 1.1 replaces the worst vertex.
  ModelFixture f("Y=P1", 1, 1, {0}, {2});
  std::vector<double> steps{0.1}, xbest(1);
  nelder_mead(std::vector<double>{1}, f.data(), f.var({1}), f.bounds, steps, 1e-8, 1, xbest);
  const double v2 = (0.1 + 1.0) * 1.0;
  const double c = (1.0 + v2 - 1.0) / 1.0;
  const double e = 2.0 * (c - 1.0) + c;
  EXPECT_EQ(xbest[0], e);
}

TEST(NelderMead, EstimateOutsideItsBoundsIsClamped) {
  // Bounds [0, 2] and [0, 1]: the start (5, 0.5) is evaluated at (1.98, 0.5).
  ModelFixture f("Y=P1+P2*X1", 2, 1, {0, 1},
                 {2.0 - 2.0 * 0.010000000000000009, 2.0 - 2.0 * 0.010000000000000009 + 0.5});
  f.set_bounds({0, 0}, {2, 1});
  std::vector<double> steps{0.1, 0.1}, xbest(2);
  nelder_mead(std::vector<double>{5, 0.5}, f.data(), f.var({5, 0.5}), f.bounds, steps, 1e-8, 0, xbest);
  EXPECT_EQ(xbest, (std::vector<double>{2.0 - 2.0 * 0.010000000000000009, 0.5}));

  // A full search towards a target outside the box ends inside it.
  ModelFixture g("Y=P1+P2*X1", 2, 1, {0, 1, 2}, {5, 7, 9});
  g.set_bounds({0, 0}, {2, 1});
  nelder_mead(std::vector<double>{5, 0.5}, g.data(), g.var({5, 0.5}), g.bounds, steps, 1e-8, 100, xbest);
  EXPECT_GE(xbest[0], 0.0);
  EXPECT_LE(xbest[0], 2.0);
  EXPECT_GE(xbest[1], 0.0);
  EXPECT_LE(xbest[1], 1.0);
}

TEST(NelderMead, ImprovesAMichaelisMentenStart) {
  ModelFixture f("Y=P2*X1/(X1+P1)", 2, 1, {0.02, 0.06, 0.11, 0.22, 0.56, 1.1},
                 {50.6, 102.8, 134.4, 164.7, 190.8, 201.0});
  std::vector<double> steps{0.1, 0.1}, x{0.1, 200}, xbest(2);
  const std::vector<double> var = f.var(x);
  std::vector<double> start = x;
  const double f0 = ssr(start, f.data(), var, f.bounds);
  nelder_mead(x, f.data(), var, f.bounds, steps, 1e-8, 100, xbest);
  std::vector<double> best = xbest;
  EXPECT_LT(ssr(best, f.data(), var, f.bounds), f0 / 10);
  // The result is a clamped vertex: evaluating it clamps nothing.
  EXPECT_EQ(best, xbest);
  EXPECT_EQ(x, (std::vector<double>{0.1, 200}));
}

TEST(Ssr, ClampsTheCallersVector) {
  ModelFixture f("Y=P1", 1, 1, {0, 0}, {1, 3});
  f.set_bounds({0}, {1});
  std::vector<double> x{4};
  const double s = ssr(x, f.data(), f.var({0}), f.bounds);
  EXPECT_EQ(x[0], 1.0 - 0.010000000000000009);
  EXPECT_EQ(s, (1 - x[0]) * (1 - x[0]) + (3 - x[0]) * (3 - x[0]));
}

TEST(Ssr, SumsTheSquaresOfTheRowCallResidualsInRowOrder) {
  ModelFixture f("Y=P2*X1/(X1+P1)", 2, 1, {0.02, 0.06, 0.11, 0.22, 0.56, 1.1}, {47, 97, 123, 159, 191, 207});
  const std::vector<double> var = f.var({0.07, 210});
  std::vector<double> x{0.07, 210};
  std::vector<double> row = var;
  double expected = 0.0;
  for (int i = 0; i < 6; ++i) {
    const double r = f.y1[static_cast<std::size_t>(i)] - model_value(f.data(), i, row);
    expected += r * r;
  }
  EXPECT_EQ(std::bit_cast<std::uint64_t>(ssr(x, f.data(), var, f.bounds)), std::bit_cast<std::uint64_t>(expected));
}

}  // namespace
}  // namespace orvelant::testing
