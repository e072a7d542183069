// The error analysis: the t critical values, the inverse by LU, the
// correlation print, and the aborted analysis of a singular factor.

#include "report/parameter_errors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fit/model_fixture.hpp"

namespace orvelant::testing {
namespace {

Matrix matrix(int n, std::vector<double> row_major) {
  Matrix a(n, n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) a(i, j) = row_major[static_cast<std::size_t>(i * n + j)];
  }
  return a;
}

TEST(T2t95, TableAndInterpolation) {
  const double c2 = 0.0007416869644939928;
  struct Case {
    int dof;
    double t;
  };
  const Case cases[] = {
      {1, 12.706},
      {2, 4.303},
      {10, 2.228},
      {20, 2.086},
      {25, 2.06539826667885},
      {30, 2.045},
      {45, std::exp(-(45 - 30) * c2) * 2.045},
      {60, 2.0},
      {999, std::exp(-(999 - 60) / 100.0) * 0.04 + 1.96},
      {1000, 1.96},
      {100000, 1.96},
  };
  for (const Case& c : cases) EXPECT_NEAR(t2t95(c.dof), c.t, 1e-13) << c.dof;
  // The pieces meet: falling steadily from 20 to 1000.
  for (int dof = 1; dof < 1000; ++dof) EXPECT_GT(t2t95(dof), t2t95(dof + 1) - 1e-12) << dof;
}

TEST(Lumatinv, InvertsWithPivoting) {
  struct Case {
    int n;
    std::vector<double> a, inverse;
  };
  const Case cases[] = {
      {1, {4}, {0.25}},
      {2, {4, 7, 2, 6}, {0.6, -0.7, -0.2, 0.4}},
      // A zero first pivot needs a row exchange.
      {3, {0, 1, 2, 1, 0, 3, 4, -3, 8}, {-4.5, 7, -1.5, -2, 4, -1, 1.5, -2, 0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Matrix a = matrix(c.n, c.a);
    int info = -1;
    lumatinv(a, c.n, info);
    EXPECT_EQ(info, 0);
    for (int i = 0; i < c.n; ++i) {
      for (int j = 0; j < c.n; ++j) EXPECT_NEAR(a(i, j), c.inverse[static_cast<std::size_t>(i * c.n + j)], 1e-13);
    }
  }
}

TEST(Lumatinv, ExactlyZeroPivotLeavesTheMatrix) {
  struct Case {
    int n;
    std::vector<double> a;
    int info;
  };
  const Case cases[] = {
      {2, {0, 0, 0, 1}, 1},
      {2, {1, 2, 2, 4}, 2},
      {1, {0}, 1},
  };
  for (const Case& c : cases) {
    Matrix a = matrix(c.n, c.a);
    int info = 0;
    lumatinv(a, c.n, info);
    EXPECT_EQ(info, c.info);
    for (int i = 0; i < c.n; ++i) {
      for (int j = 0; j < c.n; ++j) EXPECT_EQ(a(i, j), c.a[static_cast<std::size_t>(i * c.n + j)]);
    }
  }
  // Only an exact zero counts: a tiny pivot is inverted.
  Matrix tiny = matrix(1, {1e-300});
  int info = -1;
  lumatinv(tiny, 1, info);
  EXPECT_EQ(info, 0);
  EXPECT_NEAR(tiny(0, 0), 1e300, 1e286);
}

TEST(Corrprint, LowerTriangleWithTheDiagonalLast) {
  MemoryConsole console(".", {});
  Screen screen(console);
  corrprint(screen, 2, matrix(2, {1, 0.5, -0.87, 1}), "Correlation    ");
  EXPECT_EQ(console.out(),
            " Correlation MATRIX:\n"
            "   P(1)      0.1000D+01\n"
            "   P(2)      -.8700D+00     0.1000D+01\n"
            "\n\n");
}

TEST(Stderrpar, SingularFactorAbortsTheAnalysis) {
  // No parameter has an effect: after the floor every element of JmTJm is
  // 2.22e-16, so the second pivot is exactly zero.
  ModelFixture f("Y=X1", 2, 1, {1, 2, 3}, {1, 2, 4});
  std::vector<double> var = f.var({1.5, 2.5});
  const ErrorAnalysis e = stderrpar(f.data(), var, f.bounds);
  print_error_analysis(f.screen, e, f.eqn);
  print_final_parameters(f.screen, std::span<const double>(var).first(2), e);
  EXPECT_EQ(f.out(),
            "  *** MATRIX INVERSION: Matrix Inversion Error!         ...Analysis Aborted!\n"
            "\n"
            " Final parameters, standard errors, and 95% CL:\n"
            "   P(1) = 0.150000E+01 +/- 0.100000E+06  [-.999985E+05, 0.100001E+06]\n"
            "   P(2) = 0.250000E+01 +/- 0.100000E+06  [-.999975E+05, 0.100002E+06]\n");
  EXPECT_TRUE(e.abandoned);
  EXPECT_EQ(e.separ, (std::vector<double>{99999.999999, 99999.999999}));
  EXPECT_EQ(e.clpar, (std::vector<double>{99999.9999, 99999.9999}));
}

TEST(Stderrpar, ErrorsFromTheCovarianceFactor) {
  // Y = P1 * X1 through (1, 1.1), (2, 1.9), (3, 3.1) at its least-squares
  // slope: JTJ = 14, so se = sqrt(SSR / 2) / sqrt(14) and t(2) = 4.303.
  ModelFixture f("Y=P1*X1", 1, 1, {1, 2, 3}, {1.1, 1.9, 3.1});
  const double p = (1 * 1.1 + 2 * 1.9 + 3 * 3.1) / 14.0;
  std::vector<double> var = f.var({p});
  const ErrorAnalysis e = stderrpar(f.data(), var, f.bounds);
  print_error_analysis(f.screen, e, f.eqn);
  double ssr = 0;
  for (int i = 0; i < 3; ++i) ssr += std::pow(f.y1[i] - p * f.x1[i], 2);
  const double se = std::sqrt(ssr / 2) / std::sqrt(14.0);
  EXPECT_FALSE(e.abandoned);
  EXPECT_EQ(e.dof, 2);
  EXPECT_NEAR(e.separ[0], se, 1e-9 * se);
  EXPECT_NEAR(e.clpar[0], se * 4.303, 1e-9 * se);
  EXPECT_EQ(f.out(),
            "\n"
            " Number of masked parameters:  0\n"
            "\n"
            " Model: Y=P1*X1\n"
            "\n"
            " Correlation MATRIX:\n"
            "   P(1)      0.1000D+01\n"
            "\n\n");
}

}  // namespace
}  // namespace orvelant::testing
