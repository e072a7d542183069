// Residuals, the central-difference Jacobian (its step sizes, its sign, the
// diagonal nudge) and the normal equations.

#include "fit/residuals_jacobian.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "support/model_fixture.hpp"

namespace orvelant::testing {
namespace {

TEST(CalculateResiduals, ObservedMinusModelAndVarUntouched) {
  ModelFixture f("Y=P2*X1/(X1+P1)", 2, 1, {1, 2, 4}, {1, 2, 3});
  const std::vector<double> var = f.var({2, 3});
  std::vector<double> v = var;
  std::vector<double> resid(3);
  calculate_residuals(f.data(), v, resid);
  EXPECT_DOUBLE_EQ(resid[0], 1 - 3.0 * 1 / (1 + 2));
  EXPECT_DOUBLE_EQ(resid[1], 2 - 3.0 * 2 / (2 + 2));
  EXPECT_DOUBLE_EQ(resid[2], 3 - 3.0 * 4 / (4 + 2));
  EXPECT_EQ(v, var);
}

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// The model values the block call gives are the formulas, grouped as the
// engine groups them (equal precedence to the right), worked out here.
TEST(CalculateModelValues, TheFormulaOnEveryRowWithItsXValues) {
  const std::vector<double> x1{0.02, 0.5, 0, -3, 1e300, 7}, x2{0, 2, 5, 1e-300, -8, 3};
  struct Case {
    const char* eqn;
    int nparam;
    int nxvar;
    std::vector<double> p;
    double (*formula)(const std::vector<double>& p, double x1, double x2);
  };
  const Case cases[] = {
      {"Y=P2*X1/(X1+P1)",
       2,
       1,
       {0.07, 210},
       [](const std::vector<double>& p, double x, double) { return p[1] * (x / (x + p[0])); }},
      {"Y=P2*X1/(P1*(C1+X2/P3)+X1*(C1+X2/P4))",
       4,
       2,
       {2, 80, 3, -8},
       [](const std::vector<double>& p, double x, double i) {
         return p[1] * (x / (p[0] * (1.0 + i / p[2]) + x * (1.0 + i / p[3])));
       }},
      {"Y=P1-X2-X1^P2",
       2,
       2,
       {1.5, 3},
       [](const std::vector<double>& p, double x, double i) { return p[0] - (i - std::pow(x, p[1])); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eqn);
    ModelFixture f(c.eqn, c.nparam, c.nxvar, x1, std::vector<double>(x1.size(), 0.0), x2);
    const std::vector<double> var = f.var(c.p);
    std::vector<double> ycalc(x1.size(), -1.0);
    calculate_model_values(f.data(), var, ycalc);  // the first call builds the parser at row 1
    calculate_model_values(f.data(), var, ycalc);
    for (std::size_t i = 0; i < x1.size(); ++i) EXPECT_EQ(bits(ycalc[i]), bits(c.formula(c.p, x1[i], x2[i]))) << i;
    EXPECT_EQ(f.out(), "");
  }
}

// Equations whose build or evaluation writes go row by row, so that every
// record comes as often and in the order the row calls write it.
TEST(CalculateModelValues, EquationsThatWarnKeepTheirWarningsRowByRow) {
  const std::string pop = " WARNING: attempt to pop from empty NumberStack\n";
  const std::string token = " WARNING: attempt to pop from empty TokenStack\n";
  const std::string failed = " Tokenization failed: Invalid token: '#'\n";
  struct Case {
    const char* eqn;
    std::vector<double> values;  // at X1 = 1, 2, 4 with P1 = 3
    std::string built;           // when the model is compiled, once
    std::string records;         // of one call
  };
  const Case cases[] = {
      {"Y=X1*P1+", {3, 6, 12}, "", pop + pop + pop},  // each evaluation misses an operand
      {"Y=X1*P1)", {3, 6, 12}, token, ""},            // the build warns
      {"Y=X1*#P1", {0, 0, 0}, failed, ""},            // the build fails: no model to evaluate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eqn);
    ModelFixture f(c.eqn, 1, 1, {1, 2, 4}, {0, 0, 0});
    const std::vector<double> var = f.var({3});
    std::vector<double> ycalc(3, -1.0);
    calculate_model_values(f.data(), var, ycalc);
    EXPECT_EQ(ycalc, c.values);
    calculate_residuals(f.data(), var, ycalc);
    EXPECT_EQ(f.out(), c.built + c.records + c.records);
  }
}

// Each column is the central difference of the model values at P(k) +- h,
// as row calls give them; then the nudge of the diagonal.
TEST(CalculateJacobian, BlockColumnsAreTheRowCallDifferences) {
  ModelFixture f("Y=P2*X1/(P1*(C1+X2/P3)+X1*(C1+X2/P4))", 4, 2, {0.5, 1, 2, 4, 8, 16}, {19, 33, 51, 66, 83, 92},
                 {0, 2, 5, 0, 2, 5});
  const std::vector<double> var = f.var({2, 80, 3, 8});
  Matrix jac(6, 4);
  calculate_jacobian(f.data(), var, jac);
  std::vector<double> row = var;
  for (int k = 0; k < 4; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const double h = (std::fabs(var[kk]) + 1.101e-4) * 1.101e-5;
    for (int i = 0; i < 6; ++i) {
      row[kk] = var[kk] + h;
      const double plus = model_value(f.data(), i, row);
      row[kk] = var[kk] - h;
      const double minus = model_value(f.data(), i, row);
      row[kk] = var[kk];
      double expected = -((plus - minus) / (h + h));
      if (i == k) expected = expected * 1.0000000000000002 + 2.22e-16;
      EXPECT_EQ(bits(jac(i, k)), bits(expected)) << i << ", " << k;
    }
  }
  EXPECT_EQ(f.out(), "");
}

// A fit keeps one work area for all its passes: a Jacobian made in it after
// others of more rows, fewer rows and other parameters is the one made afresh.
TEST(CalculateJacobian, AWorkAreaUsedBeforeGivesTheSameColumns) {
  const std::vector<double> x1 = {0.5, 1, 2, 4, 8, 16, 32, 64};
  const std::vector<double> y = {19, 33, 51, 66, 83, 92, 97, 99};
  JacobianWork work;
  const struct {
    std::size_t rows;
    std::vector<double> p;
  } calls[] = {{8, {2, 80}}, {3, {0.5, 120}}, {8, {7, 60}}, {1, {0, 1}}, {6, {2, 80}}};
  for (const auto& c : calls) {
    SCOPED_TRACE(c.rows);
    const std::vector<double> xs(x1.begin(), x1.begin() + static_cast<std::ptrdiff_t>(c.rows));
    const std::vector<double> ys(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(c.rows));
    ModelFixture f("Y=P2*X1/(X1+P1)", 2, 1, xs, ys);
    const std::vector<double> var = f.var(c.p);
    const int n = static_cast<int>(c.rows);
    Matrix fresh(n, 2), reused(n, 2);
    calculate_jacobian(f.data(), var, fresh);
    calculate_jacobian(f.data(), var, reused, work);
    for (int k = 0; k < 2; ++k) {
      for (int i = 0; i < n; ++i) EXPECT_EQ(bits(reused(i, k)), bits(fresh(i, k))) << i << ", " << k;
    }
  }
}

TEST(CalculateJacobian, LinearModelGivesMinusX) {
  ModelFixture f("Y=P1*X1", 1, 1, {2, 3, -5}, {0, 0, 0});
  const std::vector<double> var = f.var({0.7});
  Matrix jac(3, 1);
  calculate_jacobian(f.data(), var, jac);
  // Row 1 carries the nudge of the diagonal position (1, 1).
  EXPECT_NEAR(jac(0, 0), -2 * 1.0000000000000002 + 2.22e-16, 1e-9);
  EXPECT_NEAR(jac(1, 0), -3, 1e-9);
  EXPECT_NEAR(jac(2, 0), 5, 1e-9);
}

// With the model (P1 - C1)^3 the central difference at P1 = p is
// -((p+h-1)^3 - (p-h-1)^3) / 2h, which at p = 1 is -h^2, and with P1^3
// at p = 0 it is -h^2 too: the step shows through the square.
TEST(CalculateJacobian, StepSizesAtZeroAndOne) {
  struct Case {
    const char* eqn;
    double p;
    double h;
  };
  const Case cases[] = {
      {"Y=P1*P1*P1*X1", 0.0, 1.2122010000000001e-09},
      {"Y=(P1-C1)*(P1-C1)*(P1-C1)*X1", 1.0, 1.1011212200999999e-05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eqn);
    ModelFixture f(c.eqn, 1, 1, {1, 1}, {0, 0});
    Matrix jac(2, 1);
    calculate_jacobian(f.data(), f.var({c.p}), jac);
    // Row 2 has no nudge.
    EXPECT_NEAR(jac(1, 0), -(c.h * c.h), 1e-6 * c.h * c.h);
  }
}

TEST(CalculateJacobian, UnusedParameterHasOnlyTheNudge) {
  ModelFixture f("Y=P2*X1", 2, 1, {1, 2, 3}, {0, 0, 0});
  const std::vector<double> var = f.var({5, 2});
  std::vector<double> v = var;
  Matrix jac(3, 2);
  jac.fill(99.0);
  calculate_jacobian(f.data(), v, jac);
  EXPECT_EQ(jac(0, 0), 2.22e-16);
  EXPECT_EQ(jac(1, 0), 0.0);
  EXPECT_EQ(jac(2, 0), 0.0);
  EXPECT_NEAR(jac(1, 1), -2 * 1.0000000000000002 + 2.22e-16, 1e-9);
  EXPECT_NEAR(jac(0, 1), -1, 1e-9);
  // var, its X part included, is not touched by the differencing.
  EXPECT_EQ(v, var);
}

TEST(NormalEquations, ProductsSummedInRowOrder) {
  // Rows whose products are 1e16, 1 and -1e16: summed from row 1 down, the 1
  // is lost in 1e16 and the sum is 0; in any other order it would be 1.
  Matrix jac(3, 2);
  const double col1[] = {1e8, 1, 1e8}, col2[] = {1e8, 1, -1e8};
  for (int l = 0; l < 3; ++l) {
    jac(l, 0) = col1[l];
    jac(l, 1) = col2[l];
  }
  Matrix jtj(2, 2);
  jtj.fill(7.0);  // overwritten, not added to
  matrix_multiply_jtj(jac, jtj, 3, 2);
  EXPECT_EQ(jtj(0, 0), 2e16);
  EXPECT_EQ(jtj(1, 1), 2e16);
  EXPECT_EQ(jtj(0, 1), 0.0);
  EXPECT_EQ(jtj(1, 0), 0.0);

  std::vector<double> jtr{7.0, 7.0};
  matrix_multiply_jtr(jac, std::vector<double>{1e8, 1, -1e8}, jtr, 3, 2);
  EXPECT_EQ(jtr[0], 0.0);
  EXPECT_EQ(jtr[1], 2e16);
  EXPECT_EQ(sum_of_squares(std::vector<double>{3, 4}), 25.0);
}

TEST(NormalEquations, JtjOfAFittedModelIsExactlySymmetric) {
  ModelFixture f("Y=P2*X1/(X1+P1)", 2, 1, {0.02, 0.06, 0.11, 0.22, 0.56, 1.1}, {47, 97, 123, 159, 191, 207});
  Matrix jac(6, 2);
  calculate_jacobian(f.data(), f.var({0.07, 210}), jac);
  Matrix jtj(2, 2);
  matrix_multiply_jtj(jac, jtj, 6, 2);
  EXPECT_EQ(jtj(0, 1), jtj(1, 0));
  EXPECT_GT(jtj(0, 0), 0.0);
  EXPECT_GT(jtj(1, 1), 0.0);
}

// The normal equations as one plain loop per entry, in the order the fit
// has always summed them; the fast ones must give every bit of these.
void plain_jtj(const Matrix& jac, Matrix& jtj, int ndata, int nparam) {
  jtj.fill(0.0);
  for (int j = 0; j < nparam; ++j) {
    for (int i = 0; i < nparam; ++i) {
      for (int l = 0; l < ndata; ++l) jtj(j, i) += jac(l, j) * jac(l, i);
    }
  }
}

void plain_jtr(const Matrix& jac, std::span<const double> resid, std::span<double> jtr, int ndata, int nparam) {
  for (int k = 0; k < nparam; ++k) {
    jtr[static_cast<std::size_t>(k)] = 0.0;
    for (int i = 0; i < ndata; ++i) jtr[static_cast<std::size_t>(k)] += jac(i, k) * resid[static_cast<std::size_t>(i)];
  }
}

TEST(NormalEquations, BitForBitThePlainLoopsOnEveryShape) {
  std::mt19937_64 rng(29);
  // Magnitudes from 1e-300 to 1e300, both signs, zeros of both signs and
  // infinities, so that sums cancel, lose bits, overflow and turn NaN.
  auto draw = [&] {
    switch (rng() % 8) {
      case 0: return 0.0;
      case 1: return -0.0;
      case 2: return (rng() % 2 ? 1.0 : -1.0) * std::ldexp(1.0, static_cast<int>(rng() % 1990) - 995);
      case 3: return rng() % 16 == 0 ? -HUGE_VAL : 1e300;
      default: return std::uniform_real_distribution<double>(-1e3, 1e3)(rng);
    }
  };
  for (int nparam = 1; nparam <= 9; ++nparam) {
    for (int ndata : {0, 1, 2, 3, 5, 17, 64}) {
      for (int round = 0; round < 20; ++round) {
        Matrix jac(ndata, nparam);
        for (int k = 0; k < nparam; ++k) {
          for (int l = 0; l < ndata; ++l) jac(l, k) = draw();
        }
        std::vector<double> resid(static_cast<std::size_t>(ndata));
        for (double& r : resid) r = draw();
        Matrix fast(nparam, nparam), plain(nparam, nparam);
        fast.fill(7.0);
        matrix_multiply_jtj(jac, fast, ndata, nparam);
        plain_jtj(jac, plain, ndata, nparam);
        std::vector<double> fast_r(static_cast<std::size_t>(nparam), 7.0), plain_r(fast_r.size());
        matrix_multiply_jtr(jac, resid, fast_r, ndata, nparam);
        plain_jtr(jac, resid, plain_r, ndata, nparam);
        for (int j = 0; j < nparam; ++j) {
          for (int i = 0; i < nparam; ++i) {
            ASSERT_EQ(bits(fast(j, i)), bits(plain(j, i))) << nparam << " x " << ndata << " at " << j << "," << i;
          }
          ASSERT_EQ(bits(fast_r[static_cast<std::size_t>(j)]), bits(plain_r[static_cast<std::size_t>(j)]))
              << nparam << " x " << ndata << " at " << j;
        }
      }
    }
  }
}

// The sum of squared residuals four rows a step against one row at a time
// (the residual, its square, the sum), weighted and not, on lengths around
// the step, with values that lose bits in the sum, overflow or turn NaN.
TEST(SumOfSquaredResiduals, BitForBitOneRowAtATime) {
  std::mt19937_64 rng(4);
  // Infinities and NaN rarely, so that most long sums stay finite.
  auto draw = [&] {
    switch (rng() % 1000) {
      case 0: return -HUGE_VAL;
      case 1: return std::nan("");
      default: break;
    }
    switch (rng() % 10) {
      case 0: return 0.0;
      case 1: return 1e150;
      case 2: return 1e-5;
      default: return std::uniform_real_distribution<double>(-1e3, 1e3)(rng);
    }
  };
  for (std::size_t rows : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 9u, 1004u, 1004u, 1004u, 1004u}) {
    for (bool weighted : {false, true}) {
      std::vector<double> x(rows), y(rows), f(rows), sqrtw(weighted ? rows : 0);
      for (std::size_t i = 0; i < rows; ++i) {
        y[i] = draw();
        f[i] = draw();
        if (weighted) sqrtw[i] = std::fabs(draw());
      }
      ModelFixture m("Y=P1", 1, 1, x, y);
      FitData d = m.data();
      d.sqrtw = sqrtw;
      double plain = 0.0;
      for (std::size_t i = 0; i < rows; ++i) {
        const double r = weighted ? sqrtw[i] * (y[i] - f[i]) : y[i] - f[i];
        plain += r * r;
      }
      const double fast = sum_of_squared_residuals(d, f);
      EXPECT_TRUE(bits(fast) == bits(plain) || (std::isnan(fast) && std::isnan(plain)))
          << rows << " rows, weighted " << weighted << ": " << fast << " against " << plain;
    }
  }
}

}  // namespace
}  // namespace orvelant::testing
