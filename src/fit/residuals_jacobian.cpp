#include "fit/residuals_jacobian.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace orvelant {

double model_value(const FitData& d, int i, std::span<double> v) {
  const auto row = static_cast<std::size_t>(i);
  const auto p = static_cast<std::size_t>(d.nparam);
  if (d.nxvar >= 1 && d.nxvar <= 3) {
    v[p] = d.x1[row];
    if (d.nxvar >= 2) v[p + 1] = d.x2[row];
    if (d.nxvar >= 3) v[p + 2] = d.x3[row];
  }
  return d.model->func(i + 1, d.nconst, d.nparam, d.nxvar, d.eqntext, v);
}

namespace {

// All rows in one call to the engine; false, with nothing evaluated, when
// they must go row by row.
bool block_values(const FitData& d, std::span<const double> var, std::span<double> ycalc) {
  const auto rows = static_cast<std::size_t>(std::max(d.ndata, 0));
  std::array<std::span<const double>, 3> x{d.x1, d.x2, d.x3};
  // The X values a row call would put into the evaluation vector.
  const std::size_t nx = d.nxvar >= 1 && d.nxvar <= 3 ? static_cast<std::size_t>(d.nxvar) : 0;
  for (std::size_t k = 0; k < nx; ++k) {
    if (x[k].size() < rows) return false;
  }
  return d.model->rows(d.nconst, d.nparam, d.nxvar, d.eqntext, var, std::span(x.data(), nx), ycalc.first(rows));
}

}  // namespace

void calculate_model_values(const FitData& d, std::span<const double> var, std::span<double> ycalc) {
  if (block_values(d, var, ycalc)) return;
  std::vector<double> s(var.begin(), var.end());
  for (int i = 0; i < d.ndata; ++i) ycalc[static_cast<std::size_t>(i)] = model_value(d, i, s);
}

void calculate_residuals(const FitData& d, std::span<const double> var, std::span<double> resid) {
  calculate_model_values(d, var, resid);
  for (int i = 0; i < d.ndata; ++i) {
    const auto ii = static_cast<std::size_t>(i);
    resid[ii] = d.y1[ii] - resid[ii];
  }
}

void calculate_jacobian(const FitData& d, std::span<const double> var, Matrix& jac) {
  std::vector<double> s(var.begin(), var.end());
  const auto rows = static_cast<std::size_t>(std::max(d.ndata, 0));
  std::vector<double> fplus(rows), fminus(rows);
  for (int k = 0; k < d.nparam; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const double p = var[kk];
    // Relative for large parameters, never below 1.2122010000000001e-09.
    const double h = (std::fabs(p) + 1.101e-4) * 1.101e-5;
    const double plus = p + h;
    const double minus = p - h;
    const double two_h = h + h;
    s[kk] = plus;
    const bool block = block_values(d, s, fplus);
    s[kk] = minus;
    if (block && block_values(d, s, fminus)) {
      s[kk] = p;
      for (int i = 0; i < d.ndata; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        jac(i, k) = -((fplus[ii] - fminus[ii]) / two_h);
      }
      continue;
    }
    s[kk] = p;
    for (int i = 0; i < d.ndata; ++i) {
      // The plus side first: the model function is told the row at every call.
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
  for (int k = 0; k < d.nparam && k < d.ndata; ++k) jac(k, k) = jac(k, k) * 1.0000000000000002 + 2.22e-16;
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
