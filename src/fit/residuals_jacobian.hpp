#pragma once
// Residuals, the central-difference Jacobian and the normal equations.

#include <span>
#include <string_view>

#include "expr/model_function.hpp"
#include "fit/matrix.hpp"

namespace orvelant {

// The data and the model a fit works on.
struct FitData {
  std::span<const double> x1, x2, x3, y1;
  int ndata = 0;
  int nparam = 0;
  int nxvar = 0;
  int nconst = 0;
  std::string_view eqntext;
  ModelFunction* model = nullptr;
};

// Model value of row i (0-based) at v: the row's X values go into the X part of v.
double model_value(const FitData& d, int i, std::span<double> v);

// ycalc[i] = model_value(d, i, ...) at var for the rows 0..ndata-1, in one
// call to the engine where it can take them all at once, row by row (and so
// with the same records) where it cannot. var is not changed.
void calculate_model_values(const FitData& d, std::span<const double> var, std::span<double> ycalc);

void calculate_residuals(const FitData& d, std::span<const double> var, std::span<double> resid);
void calculate_jacobian(const FitData& d, std::span<const double> var, Matrix& jac);
void matrix_multiply_jtj(const Matrix& jac, Matrix& jtj, int ndata, int nparam);
void matrix_multiply_jtr(const Matrix& jac, std::span<const double> resid, std::span<double> jtr, int ndata,
                         int nparam);

// Sum of squares of the residuals, in row order from 0.
double sum_of_squares(std::span<const double> resid);

}  // namespace orvelant
