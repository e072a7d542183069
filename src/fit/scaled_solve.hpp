#pragma once
// The damped normal equations solved with Jacobi scaling and pivoted LU.

#include <span>
#include <vector>

#include "fit/matrix.hpp"

namespace orvelant {

// What a solve works in, kept from solve to solve so that a fit's passes
// allocate nothing.
struct SolveWork {
  Matrix scaled;
  std::vector<double> d, c, y, w;
  std::vector<int> ipiv;
};

// Solves A x = g on a copy scaled to a unit diagonal; false, with x = 0, when
// a diagonal element is not positive or the factorisation finds A singular.
bool solve_scaled(const Matrix& a, std::span<const double> g, std::span<double> x, int n);
bool solve_scaled(const Matrix& a, std::span<const double> g, std::span<double> x, int n, SolveWork& work);

// x = b, A factored in place, then solved in x when info = 0.
void solve_system(Matrix& a, std::span<const double> b, int n, std::span<double> x, int& info);
// The same with its pivots and row copy in work's.
void solve_system(Matrix& a, std::span<const double> b, int n, std::span<double> x, int& info, SolveWork& work);

// LU with partial pivoting; info = k when pivot k is within n*eps*max|A|.
// ipiv is 0-based: row i of the factors is row ipiv[i] of A.
void lu_factor(Matrix& a, int n, std::vector<int>& ipiv, int& info);

void lu_solve(const Matrix& lu, int n, const std::vector<int>& ipiv, std::span<double> b);
// The same with w (at least n long) to work in.
void lu_solve(const Matrix& lu, int n, const std::vector<int>& ipiv, std::span<double> b, std::span<double> w);

}  // namespace orvelant
