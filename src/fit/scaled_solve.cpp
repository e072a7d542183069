/*
 * Solves a dense linear system by scaling it to a unit diagonal, factoring it with row pivoting
 * and undoing the scaling on the result. solve_scaled builds the scaled matrix and right side in
 * the work buffers and passes them to solve_system, which runs lu_factor and goes on to lu_solve
 * only when info is 0. The overloads without working storage make their own and forward.
 */
#include "fit/scaled_solve.hpp"

#include <cmath>
#include <utility>

namespace orvelant {

bool solve_scaled(const Matrix& a, std::span<const double> g, std::span<double> x, int n) {
  SolveWork work;
  return solve_scaled(a, g, x, n, work);
}

bool solve_scaled(const Matrix& a, std::span<const double> g, std::span<double> x, int n, SolveWork& work) {
  const auto un = static_cast<std::size_t>(n);
  // Zeroed before the checks, so both failure returns leave x at zero. g is read after this and
  // must not share storage with x.
  for (std::size_t i = 0; i < un; ++i) x[i] = 0.0;
  std::vector<double>& d = work.d;
  d.resize(un);
  for (int i = 0; i < n; ++i) {
    if (a(i, i) <= 0) return false;
    d[static_cast<std::size_t>(i)] = 1.0 / std::sqrt(a(i, i));
  }
  Matrix& s = work.scaled;
  s.reshape(n, n);
  std::vector<double>& c = work.c;
  c.resize(un);
  for (int j = 0; j < n; ++j) {
    // For diagonals 4 and 25 with 5 off the diagonal, d is 0.5 and 0.2, the scaled diagonal 1 and
    // the off-diagonal 0.5.
    for (int i = 0; i < n; ++i) s(i, j) = (d[static_cast<std::size_t>(i)] * a(i, j)) * d[static_cast<std::size_t>(j)];
  }
  for (std::size_t j = 0; j < un; ++j) c[j] = d[j] * g[j];
  std::vector<double>& y = work.y;
  y.resize(un);
  int info = 0;
  solve_system(s, c, n, y, info, work);
  if (info != 0) return false;
  // The scaled system is (D A D) y = D g, so x = D y.
  for (std::size_t i = 0; i < un; ++i) x[i] = d[i] * y[i];
  return true;
}

void solve_system(Matrix& a, std::span<const double> b, int n, std::span<double> x, int& info) {
  SolveWork work;
  solve_system(a, b, n, x, info, work);
}

void solve_system(Matrix& a, std::span<const double> b, int n, std::span<double> x, int& info, SolveWork& work) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) x[i] = b[i];
  lu_factor(a, n, work.ipiv, info);
  if (info != 0) return;
  work.w.resize(static_cast<std::size_t>(n));
  lu_solve(a, n, work.ipiv, x, work.w);
}

void lu_factor(Matrix& a, int n, std::vector<int>& ipiv, int& info) {
  // NaN marks "no entry seen yet", so the first number found becomes the maximum.
  double amax = std::nan("");
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      double v = std::fabs(a(i, j));
      if (std::isnan(v)) continue;
      if (std::isnan(amax) || v > amax) amax = v;
    }
  }
  // A pivot this small relative to the matrix counts as zero.
  const double tau = amax * (static_cast<double>(n) * 2.220446049250313e-16);
  info = 0;
  ipiv.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) ipiv[static_cast<std::size_t>(i)] = i;

  for (int k = 0; k < n - 1; ++k) {
    int p = k;
    double big = std::fabs(a(k, k));
    for (int i = k + 1; i < n; ++i) {
      if (std::fabs(a(i, k)) > big) {
        big = std::fabs(a(i, k));
        p = i;
      }
    }
    // The comparison includes equality, so a matrix of zeros, whose tau is 0, stops at the first
    // pivot.
    if (tau >= std::fabs(a(p, k))) {
      info = k + 1;
      return;
    }
    if (p != k) {
      // Whole rows are swapped, multipliers already stored on the left included, which keeps L in
      // step with ipiv.
      for (int j = 0; j < n; ++j) std::swap(a(k, j), a(p, j));
      std::swap(ipiv[static_cast<std::size_t>(k)], ipiv[static_cast<std::size_t>(p)]);
    }
    for (int i = k + 1; i < n; ++i) {
      const double l = a(i, k) / a(k, k);
      // The multiplier takes the place of the eliminated entry; L's diagonal of ones is not
      // stored.
      a(i, k) = l;
      for (int j = k + 1; j < n; ++j) a(i, j) = a(i, j) - l * a(k, j);
    }
  }
  // The last pivot has no rows below it, so the loop above never tests it.
  if (n >= 1 && tau >= std::fabs(a(n - 1, n - 1))) info = n;
}

void lu_solve(const Matrix& lu, int n, const std::vector<int>& ipiv, std::span<double> b) {
  std::vector<double> w(static_cast<std::size_t>(n));
  lu_solve(lu, n, ipiv, b, w);
}

void lu_solve(const Matrix& lu, int n, const std::vector<int>& ipiv, std::span<double> b, std::span<double> w) {
  const auto un = static_cast<std::size_t>(n);
  // Permuting b in place would overwrite entries still to be read, hence the copy through w.
  for (std::size_t i = 0; i < un; ++i) w[i] = b[static_cast<std::size_t>(ipiv[i])];
  for (std::size_t i = 0; i < un; ++i) b[i] = w[i];
  for (int i = 1; i < n; ++i) {
    for (int j = 0; j < i; ++j) b[static_cast<std::size_t>(i)] -= lu(i, j) * b[static_cast<std::size_t>(j)];
  }
  for (int i = n - 1; i >= 0; --i) {
    for (int j = i + 1; j < n; ++j) b[static_cast<std::size_t>(i)] -= lu(i, j) * b[static_cast<std::size_t>(j)];
    b[static_cast<std::size_t>(i)] /= lu(i, i);
  }
}

}  // namespace orvelant
