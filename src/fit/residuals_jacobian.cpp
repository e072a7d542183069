#include "fit/residuals_jacobian.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvelant {

namespace {

std::span<const std::span<const double>> x_columns(const FitData& d, std::array<std::span<const double>, 3>& x) {
  x = d.columns();
  return std::span<const std::span<const double>>(x.data(), static_cast<std::size_t>(std::clamp(d.model.nxvar(), 0, 3)));
}

}  // namespace

double model_value(const FitData& d, int i, std::span<const double> var) {
  std::array<std::span<const double>, 3> x;
  return d.model.value(var, x_columns(d, x), static_cast<std::size_t>(i), d.warnings);
}

void calculate_model_values(const FitData& d, std::span<const double> var, std::span<double> ycalc) {
  std::array<std::span<const double>, 3> x;
  d.model.values(var, x_columns(d, x), ycalc.first(static_cast<std::size_t>(d.ndata())), d.warnings);
}

void calculate_residuals(const FitData& d, std::span<const double> var, std::span<double> resid) {
  calculate_model_values(d, var, resid);
  for (int i = 0; i < d.ndata(); ++i) {
    const auto ii = static_cast<std::size_t>(i);
    resid[ii] = d.y1[ii] - resid[ii];
  }
}

void calculate_jacobian(const FitData& d, std::span<const double> var, Matrix& jac) {
  std::vector<double> s(var.begin(), var.end());
  std::array<std::span<const double>, 3> x;
  const auto columns = x_columns(d, x);
  const auto rows = static_cast<std::size_t>(std::max(d.ndata(), 0));
  std::vector<double> fplus(rows), fminus(rows);
  for (int k = 0; k < d.nparam(); ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const double p = var[kk];
    // About 1e-5 of the parameter: a central difference loses as much to
    // rounding (eps/h) as to truncation (h^2) near the cube root of the
    // machine epsilon, 6e-6. The offset keeps a parameter at 0 from a step
    // of 0: never below 1.2122010000000001e-09.
    const double h = (std::fabs(p) + 1.101e-4) * 1.101e-5;
    const double plus = p + h;
    const double minus = p - h;
    const double two_h = h + h;
    s[kk] = plus;
    const bool block = d.model.block_values(s, columns, fplus);
    s[kk] = minus;
    if (block && d.model.block_values(s, columns, fminus)) {
      s[kk] = p;
      for (int i = 0; i < d.ndata(); ++i) {
        const auto ii = static_cast<std::size_t>(i);
        jac(i, k) = -((fplus[ii] - fminus[ii]) / two_h);
      }
      continue;
    }
    s[kk] = p;
    for (int i = 0; i < d.ndata(); ++i) {
      // Row by row the plus side first, so that warnings come in that order.
      s[kk] = plus;
      const double fplus = model_value(d, i, s);
      s[kk] = minus;
      const double fminus = model_value(d, i, s);
      s[kk] = p;
      jac(i, k) = -((fplus - fminus) / two_h);
    }
  }
  // Keeps an insensitive column from making the normal matrix exactly
  // singular: 1 + 2^-52 and the literal 2.22e-16, not the machine epsilon.
  for (int k = 0; k < d.nparam() && k < d.ndata(); ++k) jac(k, k) = jac(k, k) * 1.0000000000000002 + 2.22e-16;
}

void matrix_multiply_jtj(const Matrix& jac, Matrix& jtj, int ndata, int nparam) {
  jtj.fill(0.0);
  for (int j = 0; j < nparam; ++j) {
    for (int i = 0; i < nparam; ++i) {
      for (int l = 0; l < ndata; ++l) jtj(j, i) += jac(l, j) * jac(l, i);
    }
  }
}

void matrix_multiply_jtr(const Matrix& jac, std::span<const double> resid, std::span<double> jtr, int ndata,
                         int nparam) {
  for (int k = 0; k < nparam; ++k) jtr[static_cast<std::size_t>(k)] = 0.0;
  for (int k = 0; k < nparam; ++k) {
    for (int i = 0; i < ndata; ++i) jtr[static_cast<std::size_t>(k)] += jac(i, k) * resid[static_cast<std::size_t>(i)];
  }
}

double sum_of_squares(std::span<const double> resid) {
  double s = 0.0;
  for (double r : resid) s += r * r;
  return s;
}

}  // namespace orvelant
