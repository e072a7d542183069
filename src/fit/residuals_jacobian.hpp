#pragma once
// Residuals, the central-difference Jacobian and the normal equations.

#include <array>
#include <memory>
#include <span>
#include <string_view>

#include "expr/compiled_model.hpp"
#include "expr/model_warnings.hpp"
#include "fit/global_layout.hpp"
#include "fit/matrix.hpp"

namespace orvelant {

// The data and the model a fit works on: the rows are those of x1, the
// parameters the model's; what the engine warns goes to warnings. A
// weighted fit gives sqrtw, the square roots of the rows' weights, and
// minimises the sum of w_i (y_i - f_i)^2; a fit of several data sets gives
// the layout of its parameters, and the rows are then the data sets' rows
// one set after the other. Without either the arithmetic is that of one
// unweighted data set, operation for operation.
struct FitData {
  std::span<const double> x1, x2, x3, y1;
  const CompiledModel& model;
  ModelWarnings& warnings = no_warnings();
  std::span<const double> sqrtw = {};
  const GlobalLayout* layout = nullptr;

  int ndata() const { return static_cast<int>(x1.size()); }
  int nparam() const { return layout ? layout->nfit : model.nparam(); }
  bool weighted() const { return !sqrtw.empty(); }
  // The X columns the model reads.
  std::array<std::span<const double>, 3> columns() const { return {x1, x2, x3}; }
};

// Model value of row i (0-based) at the parameters in the P part of var.
double model_value(const FitData& d, int i, std::span<const double> var);

// ycalc[i] = model_value(d, i, var) for the rows 0..ndata-1, in one call to
// the engine where it can take them all at once, row by row (and so with
// the same warnings) where it cannot.
void calculate_model_values(const FitData& d, std::span<const double> var, std::span<double> ycalc);

void calculate_residuals(const FitData& d, std::span<const double> var, std::span<double> resid);
void calculate_jacobian(const FitData& d, std::span<const double> var, Matrix& jac);
// What the Jacobian works in, kept from pass to pass so that a fit's passes
// allocate nothing.
class JacobianWork {
 public:
  std::vector<double> params;
  // The model's rows at the parameter stepped up and down, `rows` each;
  // never cleared, as every row a difference reads is written first.
  std::span<double> plus(std::size_t rows) { return sized(plus_, rows); }
  std::span<double> minus(std::size_t rows) { return sized(minus_, rows); }

 private:
  struct Rows {
    std::unique_ptr<double[]> data;
    std::size_t room = 0;
  };
  static std::span<double> sized(Rows& r, std::size_t rows) {
    if (rows > r.room) {
      r.data = std::make_unique_for_overwrite<double[]>(rows);
      r.room = rows;
    }
    return {r.data.get(), rows};
  }
  Rows plus_, minus_;
};
void calculate_jacobian(const FitData& d, std::span<const double> var, Matrix& jac, JacobianWork& work);
void matrix_multiply_jtj(const Matrix& jac, Matrix& jtj, int ndata, int nparam);
void matrix_multiply_jtr(const Matrix& jac, std::span<const double> resid, std::span<double> jtr, int ndata,
                         int nparam);

// The residual of row i as the fit minimises it: y - f, times sqrt(w) when weighted.
inline double fit_residual(const FitData& d, std::size_t i, double f) {
  const double r = d.y1[i] - f;
  return d.sqrtw.empty() ? r : d.sqrtw[i] * r;
}

// Sum of squares of the residuals, in row order from 0.
double sum_of_squares(std::span<const double> resid);

// Sum of squares of the rows' residuals fit_residual(d, i, f[i]), in row
// order from 0.
double sum_of_squared_residuals(const FitData& d, std::span<const double> f);

}  // namespace orvelant
