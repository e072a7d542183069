// The scaled solve: Jacobi scaling, the refusal of a non-positive diagonal,
// the relative singularity test and the pivot choice.

#include "fit/scaled_solve.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace orvelant {
namespace {

Matrix matrix(int n, std::vector<double> column_major) {
  Matrix a(n, n);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) a(i, j) = column_major[static_cast<std::size_t>(i + j * n)];
  }
  return a;
}

TEST(SolveScaled, SolvesAndRefuses) {
  struct Case {
    const char* what;
    int n;
    std::vector<double> a, g, x;
    int ok;
  };
  const Case cases[] = {
      {"diagonal becomes the identity", 2, {4, 0, 0, 9}, {2, 3}, {0.5, 1.0 / 3.0}, 1},
      {"zero diagonal: no factorisation", 2, {4, 1, 1, 0}, {2, 3}, {0, 0}, 0},
      {"negative diagonal", 2, {-4, 0, 0, 9}, {2, 3}, {0, 0}, 0},
      {"second pivot exactly zero", 2, {1, 1, 1, 1}, {1, 1}, {0, 0}, 0},
      {"one unknown", 1, {4}, {3}, {0.75}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Matrix a = matrix(c.n, c.a);
    std::vector<double> x(static_cast<std::size_t>(c.n), 42.0);
    EXPECT_EQ(solve_scaled(a, c.g, x, c.n), c.ok == 1);
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_DOUBLE_EQ(x[i], c.x[i]) << i;
    // A and g are read only.
    for (int j = 0; j < c.n; ++j) {
      for (int i = 0; i < c.n; ++i) EXPECT_EQ(a(i, j), c.a[static_cast<std::size_t>(i + j * c.n)]);
    }
  }
}

TEST(SolveScaled, GeneralSystem) {
  // [[4, 2], [2, 3]] x = (8, 7) has x = (1.25, 1.5).
  const Matrix a = matrix(2, {4, 2, 2, 3});
  std::vector<double> x(2);
  EXPECT_TRUE(solve_scaled(a, std::vector<double>{8, 7}, x, 2));
  EXPECT_NEAR(x[0], 1.25, 1e-15);
  EXPECT_NEAR(x[1], 1.5, 1e-15);
}

// One work area for every pass of a fit: after solves of other sizes, and
// after one that was refused, a solve gives the fresh solve's bits.
TEST(SolveScaled, AWorkAreaUsedBeforeGivesTheSameSolution) {
  const struct {
    int n;
    std::vector<double> a, g;
  } calls[] = {
      {3, {4, 1, 0.5, 1, 3, 0.25, 0.5, 0.25, 2}, {1, 2, 3}},
      {2, {4, 1, 1, 0}, {2, 3}},  // refused: a zero diagonal
      {1, {7}, {3}},
      {4, {5, 1, 0, 2, 1, 6, 1, 0, 0, 1, 7, 1, 2, 0, 1, 8}, {1, -1, 2, 0.5}},
      {2, {1e-3, 2e-4, 2e-4, 3e5}, {1, 1}},
      {3, {4, 1, 0.5, 1, 3, 0.25, 0.5, 0.25, 2}, {3, 2, 1}},
  };
  SolveWork work;
  for (const auto& c : calls) {
    SCOPED_TRACE(c.n);
    const Matrix a = matrix(c.n, c.a);
    std::vector<double> fresh(static_cast<std::size_t>(c.n), 42.0), reused(fresh);
    const bool solved = solve_scaled(a, c.g, fresh, c.n);
    EXPECT_EQ(solve_scaled(a, c.g, reused, c.n, work), solved);
    for (std::size_t i = 0; i < fresh.size(); ++i)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(reused[i]), std::bit_cast<std::uint64_t>(fresh[i])) << i;
  }
}

TEST(LuFactor, PivotingAndSingularity) {
  {
    // Equal magnitudes in column 1: the upper row is kept, no exchange.
    Matrix a = matrix(2, {2, -2, 1, 3});
    std::vector<int> ipiv;
    int info = -1;
    lu_factor(a, 2, ipiv, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(ipiv, (std::vector<int>{0, 1}));
    EXPECT_EQ(a(1, 0), -1.0);
    EXPECT_EQ(a(1, 1), 4.0);
  }
  {
    // A larger entry below: rows exchanged, recorded in ipiv.
    Matrix a = matrix(2, {1, 3, 2, 4});
    std::vector<int> ipiv;
    int info = -1;
    lu_factor(a, 2, ipiv, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(ipiv, (std::vector<int>{1, 0}));
    std::vector<double> b{5, 11};  // [[1, 2], [3, 4]] x = (5, 11): x = (1, 2)
    lu_solve(a, 2, ipiv, b);
    EXPECT_NEAR(b[0], 1, 1e-15);
    EXPECT_NEAR(b[1], 2, 1e-15);
  }
  {
    // A pivot below n * eps * max|A| counts as zero: step 1 here.
    Matrix a = matrix(2, {1e-17, 1e-17, 1, 1});
    std::vector<int> ipiv;
    int info = 0;
    lu_factor(a, 2, ipiv, info);
    EXPECT_EQ(info, 1);
  }
  {
    // solve_system leaves the copy of b in x when the factorisation fails.
    Matrix a = matrix(2, {1, 1, 1, 1});
    std::vector<double> x(2);
    int info = 0;
    solve_system(a, std::vector<double>{3, 4}, 2, x, info);
    EXPECT_EQ(info, 2);
    EXPECT_EQ(x, (std::vector<double>{3, 4}));
  }
}

}  // namespace
}  // namespace orvelant
