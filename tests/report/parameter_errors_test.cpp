// The error analysis: the t critical values, the inverse by LU, the
// correlation print, the degrees of freedom, the orientation of the
// correlation matrix, an insensitive parameter, NaN values and the aborted
// analysis of a singular factor.

#include "report/parameter_errors.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "report/lumatinv.hpp"
#include "report/t2t95.hpp"
#include "support/model_fixture.hpp"

namespace orvelant::testing {
namespace {

Matrix matrix(int n, std::vector<double> row_major) {
  Matrix a(n, n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) a(i, j) = row_major[static_cast<std::size_t>(i * n + j)];
  }
  return a;
}

TEST(T2t95, EveryTableEntry) {
  // The two-sided 95 % values for 1 to 20 degrees of freedom.
  const double table[20] = {12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
                            2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086};
  for (int dof = 1; dof <= 20; ++dof) EXPECT_EQ(t2t95(dof), table[dof - 1]) << dof;
}

TEST(T2t95, FormulasBeyondTheTable) {
  // Each range falls from the value at its start towards the next one.
  const double c1 = std::log(2.086 / 2.045) / 10;
  const double c2 = std::log(2.045 / 2.000) / 30;
  struct Case {
    int dof;
    double t;
  };
  const Case cases[] = {
      {21, std::exp(-1 * c1) * 2.086},      {25, 2.06539826667885},
      {29, std::exp(-9 * c1) * 2.086},      {31, std::exp(-1 * c2) * 2.045},
      {45, std::exp(-15 * c2) * 2.045},     {59, std::exp(-29 * c2) * 2.045},
      {61, std::exp(-0.01) * 0.04 + 1.96},  {500, std::exp(-4.4) * 0.04 + 1.96},
      {999, std::exp(-9.39) * 0.04 + 1.96},
  };
  for (const Case& c : cases) EXPECT_NEAR(t2t95(c.dof), c.t, 1e-14) << c.dof;
  // Where a range starts at its own value, exp(0) makes it exact.
  EXPECT_EQ(t2t95(30), 2.045);
  EXPECT_EQ(t2t95(60), 2.0);
  EXPECT_EQ(t2t95(1000), 1.96);
  EXPECT_EQ(t2t95(100000), 1.96);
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

TEST(Stderrpar, DegreesOfFreedomCountTheFreeParameters) {
  // Y = P1 * X1 + P2 through y = 2 x + 1 exactly.
  struct Case {
    const char* what;
    std::vector<double> x;
    bool mask_p1;
    int dof;
    double t;
  };
  const Case cases[] = {
      {"as many rows as parameters: at least 1", {1, 2}, false, 1, 12.706},
      {"one row more", {1, 2, 3}, false, 1, 12.706},
      {"two rows more", {1, 2, 3, 4}, false, 2, 4.303},
      {"a masked parameter is not counted", {1, 2, 3}, true, 2, 4.303},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> y;
    for (double x : c.x) y.push_back(2 * x + 1);
    ModelFixture f("Y=P1*X1+P2", 2, 1, c.x, y);
    if (c.mask_p1) {
      f.bounds.pmask[0] = 0;
      f.bounds.masked = 1;
      f.bounds.unmasked = 1;
    }
    std::vector<double> var = f.var({2, 1});
    const ErrorAnalysis e = stderrpar(f.data(), var, f.bounds);
    EXPECT_FALSE(e.abandoned);
    EXPECT_EQ(e.dof, c.dof);
    EXPECT_EQ(e.t, c.t);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(e.clpar[k], e.separ[k] * c.t) << k;
  }
}

TEST(Stderrpar, AsManyRowsAsParameters) {
  // Two rows fitted exactly by Y = P1 * X1 + P2: J = -[X1, 1], so JTJ =
  // [[5, 3], [3, 2]] and its inverse [[2, -3], [-3, 5]]. The SSR is the
  // starting 2.22e-16 alone and dof is 1, not 0.
  ModelFixture f("Y=P1*X1+P2", 2, 1, {1, 2}, {3, 5});
  std::vector<double> var = f.var({2, 1});
  const ErrorAnalysis e = stderrpar(f.data(), var, f.bounds);
  ASSERT_FALSE(e.abandoned);
  EXPECT_EQ(e.dof, 1);
  const double se0 = std::sqrt(2.22e-16) * std::sqrt(2.0);
  const double se1 = std::sqrt(2.22e-16) * std::sqrt(5.0);
  EXPECT_NEAR(e.separ[0], se0, 1e-8 * se0);
  EXPECT_NEAR(e.separ[1], se1, 1e-8 * se1);
  EXPECT_NEAR(e.clpar[0], se0 * 12.706, 1e-8 * se0 * 12.706);
  EXPECT_NEAR(e.clpar[1], se1 * 12.706, 1e-8 * se1 * 12.706);
  EXPECT_NEAR(e.corrmat(1, 0), -3 / std::sqrt(10.0), 1e-9);
  print_error_analysis(f.screen, e, f.eqn);
  EXPECT_NE(f.out().find("   P(2)      -.9487D+00     0.1000D+01\n"), std::string::npos) << f.out();
}

TEST(Stderrpar, ParameterWithNoEffectGetsAHugeErrorInsteadOfAnAbort) {
  // P1 has no effect: its Jacobian column is only the nudge 2.22e-16 at row
  // 1. So A(1,1) = 2.22e-16^2, raised to the floor 2.22e-16, A(1,2) =
  // 2.22e-16 * -2 and A(2,2) = 2^2 + 3^2 + 4^2 = 29; A is inverted, and P1's
  // standard error carries 1/sqrt(2.22e-16).
  const std::vector<double> x{2, 3, 4}, y{4.1, 5.9, 8.2};
  ModelFixture f("Y=P2*X1", 2, 1, x, y);
  const double p2 = 2.05;
  std::vector<double> var = f.var({5, p2});
  const ErrorAnalysis e = stderrpar(f.data(), var, f.bounds);
  ASSERT_FALSE(e.abandoned);
  const double a11 = 2.22e-16, a12 = 2.22e-16 * -2, a22 = 29;
  const double det = a11 * a22 - a12 * a12;
  const double v11 = a22 / det, v22 = a11 / det, v12 = -a12 / det;
  double ssr = 2.22e-16;
  for (std::size_t i = 0; i < 3; ++i) ssr += (y[i] - p2 * x[i]) * (y[i] - p2 * x[i]);
  const double se1 = std::sqrt(ssr / 1) * std::sqrt(v11), se2 = std::sqrt(ssr / 1) * std::sqrt(v22);
  EXPECT_NEAR(e.separ[0], se1, 1e-8 * se1);
  EXPECT_GT(e.separ[0], 1e6 * e.separ[1]);
  EXPECT_NEAR(e.separ[1], se2, 1e-8 * se2);
  // The LU inverse keeps V(2,1) = 2/29 but cancels V(1,2) to almost
  // nothing: the printed lower triangle, from V's upper triangle, shows a
  // correlation near 0 where the transposed matrix would show 5.5e-9.
  const double correlation = v12 / std::sqrt(v11 * v22);
  EXPECT_NEAR(e.corrmat(0, 1), correlation, 1e-6 * correlation);
  EXPECT_LT(std::fabs(e.corrmat(1, 0)), 1e-6 * correlation);
}

TEST(FloorScales, PowersOfTwoOfTheParametersOverThatOfTheLargestY) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Power {
    double x, power;
  };
  const Power powers[] = {
      {1, 1},       {0.75, 0.5},     {-6, 4},          {3.9999, 2},   {0x1p-1074, 0x1p-1074}, {1e300, 0x1p996},
      {6.4e-8, 0x1p-24}, {0, 1},     {-0.0, 1},        {inf, 1},      {-inf, 1},              {nan, 1},
  };
  for (const Power& c : powers) EXPECT_EQ(power_of_two_at_or_below(c.x), c.power) << c.x;

  struct Case {
    const char* what;
    std::vector<double> y, p;
    std::vector<int> mask;
    std::vector<double> r;
  };
  const Case cases[] = {
      {"ordinary sizes", {0.5, 3, -2}, {1.5, 0.3}, {1, 1}, {0.5, 0.125}},
      {"small parameters, large Y", {1e6, 2e6}, {6.4e-8, 212}, {1, 1}, {0x1p-24 / 0x1p20, 128 / 0x1p20}},
      {"large parameters, small Y", {-3e-9, 1e-9}, {4e7, 1}, {1, 1}, {0x1p25 / 0x1p-29, 1 / 0x1p-29}},
      {"NaN rows passed over", {nan, 5, nan, 9}, {9, 17}, {1, 1}, {1, 2}},
      {"no Y above 0: sy is 1", {0, -0.0}, {0, 3}, {1, 1}, {1, 2}},
      {"an infinite Y: sy is 1", {2, inf}, {0.25, nan}, {1, 1}, {0.25, 1}},
      {"a fixed parameter takes no place", {8}, {64, 2, 0.5}, {1, 0, 1}, {8, 0.0625}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> x(c.y.size(), 1.0);
    ModelFixture f("Y=P1*X1", static_cast<int>(c.p.size()), 1, x, c.y);
    for (std::size_t k = 0; k < c.mask.size(); ++k) f.bounds.pmask[k] = c.mask[k];
    EXPECT_EQ(floor_scales(f.data(), c.p, f.bounds), c.r);
  }
}

TEST(Stderrpar, FloorsOfTheInverseFollowTheUnits) {
  {
    // X and Y of order 1e17 with P1 = 1: V = 1 / A = 1 / (14e34 (1 + 2^-52)
    // ...) is far above its floor 2.22e-16 / 2^116 and stands as it is.
    ModelFixture f("Y=P1*X1", 1, 1, {1e17, 2e17, 3e17}, {1e17, 2e17, 4e17});
    std::vector<double> var = f.var({1});
    const ErrorAnalysis e = stderrpar(f.data(), var, f.bounds);
    const double ssr = 2.22e-16 + 1e17 * 1e17;
    const double se = std::sqrt(ssr / 2) / std::sqrt(14e34);
    EXPECT_NEAR(e.separ[0], se, 1e-9 * se);
  }
  {
    // The same with a parameter of order 1e-12 (X of order 1e12, Y of
    // order 1): V = 1 / 14e24 lies below the absolute 2.22e-16 but above
    // 2.22e-16 * (2^-40 / 2^1)^2.
    ModelFixture f("Y=P1*X1", 1, 1, {1e12, 2e12, 3e12}, {1.1e0, 1.9, 3.1});
    const double p = 1e-12;
    std::vector<double> var = f.var({p});
    const ErrorAnalysis e = stderrpar(f.data(), var, f.bounds);
    double ssr = 2.22e-16;
    for (int i = 0; i < 3; ++i) ssr += std::pow(f.y1[i] - p * f.x1[i], 2);
    const double se = std::sqrt(ssr / 2) / std::sqrt(14e24);
    EXPECT_NEAR(e.separ[0], se, 1e-9 * se);
  }
  {
    // Columns that share no row: A(1,2) is only the nudge of row 2 in
    // column 2 times -80, so V(1,2) is about 1.8e-22, raised to its floor
    // 2.22e-16 * (0.25 / 4)^2 (largest Y 4, both parameters in [0.25, 0.5));
    // with s = 1 / sqrt(1e4) for both, the correlation is that over 1e-4.
    ModelFixture f("Y=P1*X1+P2*X2", 2, 2, {60, 80, 0, 0}, {1, 2, 3, 4}, {0, 0, 60, 80});
    std::vector<double> var = f.var({0.3, 0.4});
    const ErrorAnalysis e = stderrpar(f.data(), var, f.bounds);
    EXPECT_NEAR(e.corrmat(1, 0), (2.22e-16 / 256) / (0.01 * 0.01), 1e-22);
  }
  {
    // A zero column beside a parameter of a very small scale: the floor of
    // A (still absolute) keeps it invertible and P1 gets a huge error, while
    // P2 keeps its own, far below the absolute 2.22e-16: A(2,2) = 29e20
    // (X of order 1e10) gives V(2,2) about 1 / 29e20.
    const std::vector<double> x{2e10, 3e10, 4e10}, y{4.1, 5.9, 8.2};
    ModelFixture f("Y=P2*X1", 2, 1, x, y);
    const double p2 = 2.05e-10;
    std::vector<double> var = f.var({5, p2});
    const ErrorAnalysis e = stderrpar(f.data(), var, f.bounds);
    ASSERT_FALSE(e.abandoned);
    double ssr = 2.22e-16;
    for (std::size_t i = 0; i < 3; ++i) ssr += (y[i] - p2 * x[i]) * (y[i] - p2 * x[i]);
    const double se2 = std::sqrt(ssr) / std::sqrt(29e20);
    EXPECT_NEAR(e.separ[1], se2, 1e-6 * se2);
    EXPECT_GT(e.separ[0], 1e6);
  }
  {
    // A variance below its relative floor is raised to it: one row fitted by
    // Y = P1 * X1 with X1 = 1e9 and P1 = 2^-40, Y = 1e-3 (largest Y in
    // [2^-10, 2^-9)): V = 1e-18 < 2.22e-16 * (2^-40 / 2^-10)^2 is not; but
    // with X1 = 1e30 V = 1e-60 is raised to 2.22e-16 * 2^-60 and s to the
    // root of that... below s's own floor 2.22e-16 * 2^-30, which wins.
    ModelFixture f("Y=P1*X1", 1, 1, {1e30}, {1e-3});
    const double p = 0x1p-40;
    std::vector<double> var = f.var({p});
    const ErrorAnalysis e = stderrpar(f.data(), var, f.bounds);
    const double r = 0x1p-40 / 0x1p-10;
    const double s = std::max(std::sqrt(2.22e-16 * r * r), 2.22e-16 * r);
    double ssr = 2.22e-16 + std::pow(1e-3 - p * 1e30, 2);
    EXPECT_NEAR(e.separ[0], std::sqrt(ssr) * s, 1e-9 * std::sqrt(ssr) * s);
  }
}

TEST(Stderrpar, RelativeErrorsAndCorrelationsDoNotDependOnTheUnits) {
  // Y = P1 * X1 + P2 * X2 with X in 1e6 and Y in 1e8 (residuals near 1e7):
  // X scaled by 10^a, Y by 10^b and the parameters by 10^(b - a). The data
  // are chosen so that the other fixed constants (the sum's starting 2.22e-16,
  // the floor of A, the Jacobian's smallest step) stay far below every value
  // at every scale; what is left to change with the units is the floor of V.
  const std::vector<double> x1{1e6, 2e6, 3e6, 4e6, 5e6, 6e6}, x2{3e6, 1e6, 4e6, 1e6, 5e6, 9e6};
  const std::vector<double> y{4.1e8, 2.2e8, 7.9e8, 4.3e8, 10.6e8, 14.9e8};
  const double p1 = 52.0, p2 = 112.0;
  struct Result {
    double rel1, rel2, corr;
  };
  const auto analyse = [&](int a, int b) {
    const double sx = std::pow(10.0, a), syv = std::pow(10.0, b), sp = std::pow(10.0, b - a);
    std::vector<double> sx1, sx2, sy;
    for (std::size_t i = 0; i < y.size(); ++i) {
      sx1.push_back(x1[i] * sx);
      sx2.push_back(x2[i] * sx);
      sy.push_back(y[i] * syv);
    }
    ModelFixture f("Y=P1*X1+P2*X2", 2, 2, sx1, sy, sx2);
    std::vector<double> var = f.var({p1 * sp, p2 * sp});
    const ErrorAnalysis e = stderrpar(f.data(), var, f.bounds);
    return Result{e.separ[0] / (p1 * sp), e.separ[1] / (p2 * sp), e.corrmat(1, 0)};
  };
  const Result base = analyse(0, 0);
  for (int a = -12; a <= 12; ++a) {
    for (int b = -12; b <= 12; ++b) {
      SCOPED_TRACE(::testing::Message() << "X * 1e" << a << ", Y * 1e" << b);
      const Result r = analyse(a, b);
      EXPECT_NEAR(r.rel1, base.rel1, 1e-6 * base.rel1);
      EXPECT_NEAR(r.rel2, base.rel2, 1e-6 * base.rel2);
      EXPECT_NEAR(r.corr, base.corr, 1e-6);
    }
  }
}

TEST(Stderrpar, NaNValuesRunThroughTheAnalysis) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<double> x, y;
    const char* correlation;
  };
  const Case cases[] = {
      // JTJ = [[14, 6], [6, 3]]: the correlation is -1 / sqrt(0.5 * 7/3).
      {"a NaN observation: only the SSR is NaN", {1, 2, 3}, {1, nan, 3}, "   P(2)      -.9258D+00     0.1000D+01\n"},
      {"a NaN X: the Jacobian too", {1, nan, 3}, {1, 2, 3}, "   P(2)             NaN            NaN\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelFixture f("Y=P1*X1+P2", 2, 1, c.x, c.y);
    std::vector<double> var = f.var({1, 0});
    const ErrorAnalysis e = stderrpar(f.data(), var, f.bounds);
    EXPECT_FALSE(e.abandoned);
    print_error_analysis(f.screen, e, f.eqn);
    print_final_parameters(f.screen, std::span<const double>(var).first(2), e);
    EXPECT_NE(f.out().find(c.correlation), std::string::npos) << f.out();
    EXPECT_NE(f.out().find("   P(1) = 0.100000E+01 +/-          NaN  [         NaN,          NaN]\n"),
              std::string::npos)
        << f.out();
  }
}

TEST(Stderrpar, CorrelationsComeFromTheUpperTriangleOfTheInverse) {
  // The inverse of a symmetric matrix by LU is symmetric only up to
  // rounding. corrmat(i, j) = (V(j, i) / s_j) / s_i: the lower triangle,
  // which corrprint shows, is worked out from V's upper triangle.
  ModelFixture f("Y=P1+P2*X1+P3*X1*X1", 3, 1, {1, 2, 3, 4, 5}, {1.1, 3.9, 9.2, 15.8, 25.1});
  std::vector<double> var = f.var({0.1, 0.2, 0.9});
  const ErrorAnalysis e = stderrpar(f.data(), var, f.bounds);
  ASSERT_FALSE(e.abandoned);

  Matrix jac(5, 3);
  calculate_jacobian(f.data(), var, jac);
  Matrix v(3, 3);
  for (int l = 0; l < 5; ++l) {
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 3; ++i) v(i, j) += jac(l, i) * jac(l, j);
    }
  }
  int info = -1;
  lumatinv(v, 3, info);
  ASSERT_EQ(info, 0);
  double s[3];
  for (int l = 0; l < 3; ++l) s[l] = std::sqrt(std::fabs(v(l, l)));
  bool asymmetric = false;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(e.corrmat(i, j), (v(j, i) / s[j]) / s[i]) << i << "," << j;
      if ((v(i, j) / s[i]) / s[j] != e.corrmat(i, j)) asymmetric = true;
    }
  }
  EXPECT_TRUE(asymmetric) << "the case should tell the two triangles apart";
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
