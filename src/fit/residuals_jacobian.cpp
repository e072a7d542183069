#include "fit/residuals_jacobian.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace orvelant {

namespace {

std::span<const std::span<const double>> x_columns(const FitData& d, std::array<std::span<const double>, 3>& x) {
  x = d.columns();
  return std::span<const std::span<const double>>(x.data(),
                                                  static_cast<std::size_t>(std::clamp(d.model.nxvar(), 0, 3)));
}

using LocalParams = std::array<double, CompiledModel::kMaxOperands>;

// Data set s's rows of the columns.
std::array<std::span<const double>, 3> set_columns(const GlobalLayout& g, int s,
                                                   std::span<const std::span<const double>> columns) {
  std::array<std::span<const double>, 3> c;
  const auto start = static_cast<std::size_t>(g.row_start[static_cast<std::size_t>(s)]);
  const auto rows = static_cast<std::size_t>(g.rows_of(s));
  for (std::size_t j = 0; j < columns.size(); ++j) c[j] = columns[j].subspan(start, rows);
  return c;
}

// Data set s's model values at the fit's vector p.
void set_values(const FitData& d, int s, std::span<const double> p, std::span<const std::span<const double>> columns,
                std::span<double> out) {
  const GlobalLayout& g = *d.layout;
  LocalParams local{};
  g.local_params(s, p, local);
  const auto c = set_columns(g, s, columns);
  const auto start = static_cast<std::size_t>(g.row_start[static_cast<std::size_t>(s)]);
  d.model.values(local, std::span(c.data(), columns.size()), out.subspan(start, static_cast<std::size_t>(g.rows_of(s))),
                 d.warnings);
}

// About 1e-5 of the parameter: a central difference loses as much to
// rounding (eps/h) as to truncation (h^2) near the cube root of the machine
// epsilon, 6e-6. The offset keeps a parameter at 0 from a step of 0: never
// below 1.2122010000000001e-09.
double difference_step(double p) { return (std::fabs(p) + 1.101e-4) * 1.101e-5; }

// Column k of the Jacobian on rows first to last (not included), from the
// model values on either side of the parameter: the residual's derivative.
void put_differences(std::span<const double> fplus, std::span<const double> fminus, double two_h, int first, int last,
                     int k, Matrix& jac) {
  for (int i = first; i < last; ++i) {
    const auto ii = static_cast<std::size_t>(i);
    jac(i, k) = -((fplus[ii] - fminus[ii]) / two_h);
  }
}

bool depends_on(const GlobalLayout& g, int s, int k) {
  const std::vector<int>& ix = g.index[static_cast<std::size_t>(s)];
  return std::find(ix.begin(), ix.end(), k) != ix.end();
}

// The Jacobian of a fit of several data sets: a parameter's column is
// nonzero only on the rows of the data sets that use it, and only those are
// evaluated. The step is that of one data set's fit.
void layout_jacobian(const FitData& d, std::span<const double> var, Matrix& jac, JacobianWork& work) {
  const GlobalLayout& g = *d.layout;
  std::vector<double>& s = work.params;
  s.assign(var.begin(), var.end());
  std::array<std::span<const double>, 3> x;
  const auto columns = x_columns(d, x);
  const auto rows = static_cast<std::size_t>(std::max(d.ndata(), 0));
  const std::span<double> fplus = work.plus(rows), fminus = work.minus(rows);
  for (int k = 0; k < d.nparam(); ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const double p = var[kk];
    const double h = difference_step(p);
    const double two_h = h + h;
    for (int i = 0; i < d.ndata(); ++i) jac(i, k) = 0.0;
    for (int set = 0; set < g.nsets(); ++set) {
      if (!depends_on(g, set, k)) continue;
      s[kk] = p + h;
      set_values(d, set, s, columns, fplus);
      s[kk] = p - h;
      set_values(d, set, s, columns, fminus);
      s[kk] = p;
      put_differences(fplus, fminus, two_h, g.row_start[static_cast<std::size_t>(set)],
                      g.row_start[static_cast<std::size_t>(set) + 1], k, jac);
    }
  }
}

void plain_jacobian(const FitData& d, std::span<const double> var, Matrix& jac, JacobianWork& work);

}  // namespace

double model_value(const FitData& d, int i, std::span<const double> var) {
  std::array<std::span<const double>, 3> x;
  if (d.layout) {
    LocalParams local{};
    d.layout->local_params(d.layout->set_of_row(i), var, local);
    return d.model.value(local, x_columns(d, x), static_cast<std::size_t>(i), d.warnings);
  }
  return d.model.value(var, x_columns(d, x), static_cast<std::size_t>(i), d.warnings);
}

void calculate_model_values(const FitData& d, std::span<const double> var, std::span<double> ycalc) {
  std::array<std::span<const double>, 3> x;
  if (d.layout) {
    const auto columns = x_columns(d, x);
    for (int s = 0; s < d.layout->nsets(); ++s) set_values(d, s, var, columns, ycalc);
    return;
  }
  d.model.values(var, x_columns(d, x), ycalc.first(static_cast<std::size_t>(d.ndata())), d.warnings);
}

void calculate_residuals(const FitData& d, std::span<const double> var, std::span<double> resid) {
  calculate_model_values(d, var, resid);
  for (int i = 0; i < d.ndata(); ++i) {
    const auto ii = static_cast<std::size_t>(i);
    resid[ii] = fit_residual(d, ii, resid[ii]);
  }
}

void calculate_jacobian(const FitData& d, std::span<const double> var, Matrix& jac) {
  JacobianWork work;
  calculate_jacobian(d, var, jac, work);
}

void calculate_jacobian(const FitData& d, std::span<const double> var, Matrix& jac, JacobianWork& work) {
  if (d.layout) {
    layout_jacobian(d, var, jac, work);
  } else {
    plain_jacobian(d, var, jac, work);
  }
  if (d.weighted()) {
    for (int k = 0; k < d.nparam(); ++k) {
      for (int i = 0; i < d.ndata(); ++i) jac(i, k) *= d.sqrtw[static_cast<std::size_t>(i)];
    }
  }
  // Keeps an insensitive column from making the normal matrix exactly
  // singular: 1 + 2^-52 and the literal 2.22e-16, not the machine epsilon.
  for (int k = 0; k < d.nparam() && k < d.ndata(); ++k) jac(k, k) = jac(k, k) * 1.0000000000000002 + 2.22e-16;
}

namespace {

void plain_jacobian(const FitData& d, std::span<const double> var, Matrix& jac, JacobianWork& work) {
  std::vector<double>& s = work.params;
  s.assign(var.begin(), var.end());
  std::array<std::span<const double>, 3> x;
  const auto columns = x_columns(d, x);
  const auto rows = static_cast<std::size_t>(std::max(d.ndata(), 0));
  const std::span<double> fplus = work.plus(rows), fminus = work.minus(rows);
  for (int k = 0; k < d.nparam(); ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const double p = var[kk];
    const double h = difference_step(p);
    const double plus = p + h;
    const double minus = p - h;
    const double two_h = h + h;
    s[kk] = plus;
    const bool block = d.model.block_values(s, columns, fplus);
    s[kk] = minus;
    if (block && d.model.block_values(s, columns, fminus)) {
      s[kk] = p;
      put_differences(fplus, fminus, two_h, 0, d.ndata(), k, jac);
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
}

}  // namespace

namespace {

// Sums of products of column a with up to four columns b[0..W-1] over rows
// 0..n-1, each sum from 0 in row order on its own: one pass over the rows
// for W sums, each with the very additions a pass of its own would make.
// Each product is a[l] * b[w][l], or b[w][l] * a[l] where a goes second.
template <int W, bool ASecond>
void column_dots(const double* a, const std::array<const double*, 4>& b, int n, std::array<double, 4>& out) {
  // Written out per column, so that the sums stay in registers.
  [&]<std::size_t... w>(std::index_sequence<w...>) {
    const std::array<const double*, W> c{b[w]...};
    std::array<double, W> s{};
    for (int l = 0; l < n; ++l) {
      const double x = a[l];
      ((s[w] += ASecond ? c[w][l] * x : x * c[w][l]), ...);
    }
    ((out[w] = s[w]), ...);
  }
  (std::make_index_sequence<W>{});
}

template <bool ASecond>
void column_dots(int width, const double* a, const std::array<const double*, 4>& b, int n, std::array<double, 4>& out) {
  switch (width) {
    case 1: column_dots<1, ASecond>(a, b, n, out); break;
    case 2: column_dots<2, ASecond>(a, b, n, out); break;
    case 3: column_dots<3, ASecond>(a, b, n, out); break;
    default: column_dots<4, ASecond>(a, b, n, out); break;
  }
}

}  // namespace

void matrix_multiply_jtj(const Matrix& jac, Matrix& jtj, int ndata, int nparam) {
  jtj.fill(0.0);
  if (ndata <= 0) return;
  // jac(l, j) * jac(l, i) is jac(l, i) * jac(l, j) bit for bit (a NaN here
  // is the processor's own, whatever the order), summed over the same rows
  // in the same order: the lower triangle is the upper's mirror.
  std::array<const double*, 4> b{};
  std::array<double, 4> s{};
  for (int j = 0; j < nparam; ++j) {
    const double* a = jac.column(j);
    for (int i = j; i < nparam; i += 4) {
      const int width = std::min(4, nparam - i);
      for (int w = 0; w < width; ++w) b[static_cast<std::size_t>(w)] = jac.column(i + w);
      column_dots<false>(width, a, b, ndata, s);
      for (int w = 0; w < width; ++w) {
        jtj(j, i + w) = s[static_cast<std::size_t>(w)];
        jtj(i + w, j) = s[static_cast<std::size_t>(w)];
      }
    }
  }
}

void matrix_multiply_jtr(const Matrix& jac, std::span<const double> resid, std::span<double> jtr, int ndata,
                         int nparam) {
  for (int k = 0; k < nparam; ++k) jtr[static_cast<std::size_t>(k)] = 0.0;
  if (ndata <= 0) return;
  std::array<const double*, 4> b{};
  std::array<double, 4> s{};
  for (int k = 0; k < nparam; k += 4) {
    const int width = std::min(4, nparam - k);
    for (int w = 0; w < width; ++w) b[static_cast<std::size_t>(w)] = jac.column(k + w);
    column_dots<true>(width, resid.data(), b, ndata, s);
    for (int w = 0; w < width; ++w) jtr[static_cast<std::size_t>(k + w)] = s[static_cast<std::size_t>(w)];
  }
}

double sum_of_squared_residuals(const FitData& d, std::span<const double> f) {
  const std::size_t rows = f.size();
  double sum = 0.0;
  std::size_t i = 0;
  // Four rows a step: their residuals and squares side by side, the squares
  // added one after the other as a row at a time adds them.
  auto four = [&](auto residual) {
    for (; i + 4 <= rows; i += 4) {
      const double r0 = residual(i), r1 = residual(i + 1), r2 = residual(i + 2), r3 = residual(i + 3);
      const double q0 = r0 * r0, q1 = r1 * r1, q2 = r2 * r2, q3 = r3 * r3;
      sum += q0;
      sum += q1;
      sum += q2;
      sum += q3;
    }
  };
  if (d.sqrtw.empty()) {
    four([&](std::size_t k) { return d.y1[k] - f[k]; });
  } else {
    four([&](std::size_t k) { return d.sqrtw[k] * (d.y1[k] - f[k]); });
  }
  for (; i < rows; ++i) {
    const double r = fit_residual(d, i, f[i]);
    sum += r * r;
  }
  return sum;
}

double sum_of_squares(std::span<const double> resid) {
  double s = 0.0;
  for (double r : resid) s += r * r;
  return s;
}

}  // namespace orvelant
