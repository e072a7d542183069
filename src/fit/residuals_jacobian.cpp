#include "fit/residuals_jacobian.hpp"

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

void calculate_model_values(const FitData& d, std::span<const double> var, std::span<double> ycalc) {
  std::vector<double> s(var.begin(), var.end());
  for (int i = 0; i < d.ndata; ++i) ycalc[static_cast<std::size_t>(i)] = model_value(d, i, s);
}

void calculate_residuals(const FitData& d, std::span<const double> var, std::span<double> resid) {
  std::vector<double> s(var.begin(), var.end());
  for (int i = 0; i < d.ndata; ++i) {
    resid[static_cast<std::size_t>(i)] = d.y1[static_cast<std::size_t>(i)] - model_value(d, i, s);
  }
}

void calculate_jacobian(const FitData& d, std::span<const double> var, Matrix& jac) {
  std::vector<double> s(var.begin(), var.end());
  for (int k = 0; k < d.nparam; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const double p = var[kk];
    // Relative for large parameters, never below 1.2122010000000001e-09.
    const double h = (std::fabs(p) + 1.101e-4) * 1.101e-5;
    const double plus = p + h;
    const double minus = p - h;
    const double two_h = h + h;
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
