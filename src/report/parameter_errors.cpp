#include "report/parameter_errors.hpp"

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "io/text_helpers.hpp"

namespace orvelant {
namespace {

constexpr double kFloor = 2.22e-16;  // the literal, not the machine epsilon
constexpr double kAbortedError = 99999.999999;
constexpr double kAbortedHalfWidth = 99999.9999;

constexpr std::array<double, 20> kStudentT{12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
                                           2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086};

// Keeps an insensitive parameter from making the matrix exactly singular.
void apply_floor(Matrix& m, int n) {
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      if (std::fabs(m(i, j)) < kFloor) m(i, j) = std::copysign(kFloor, m(i, j));
    }
  }
}

// The inverse's floor in the units of the data and the parameters: V(i, j)
// scales as P_i P_j / Y^2, so a fixed floor would swallow a legitimately
// small variance.
void apply_relative_floor(Matrix& v, int n, std::span<const double> r) {
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const double threshold = (kFloor * r[static_cast<std::size_t>(i)]) * r[static_cast<std::size_t>(j)];
      if (std::fabs(v(i, j)) < threshold) v(i, j) = std::copysign(threshold, v(i, j));
    }
  }
}

}  // namespace

double power_of_two_at_or_below(double x) {
  const double a = std::fabs(x);
  if (a == 0.0 || !std::isfinite(a)) return 1.0;
  int e = 0;
  std::frexp(a, &e);  // a = m * 2^e with m in [0.5, 1)
  return std::ldexp(1.0, e - 1);
}

std::vector<double> floor_scales(const FitData& data, std::span<const double> params, const MaskBounds& mb) {
  double largest = 0.0;
  for (int i = 0; i < data.ndata(); ++i) {
    const double a = std::fabs(data.y1[static_cast<std::size_t>(i)]);
    if (a > largest) largest = a;  // a NaN is never larger
  }
  const double sy = power_of_two_at_or_below(largest);
  std::vector<double> r;
  for (int k = 0; k < data.nparam(); ++k) {
    const auto kk = static_cast<std::size_t>(k);
    if (mb.pmask[kk]) r.push_back(power_of_two_at_or_below(params[kk]) / sy);
  }
  return r;
}

double t2t95(int dof) {
  const double c1 = 0.0019850567083815607;  // ln(2.086/2.045)/10
  const double c2 = 0.0007416869644939928;  // ln(2.045/2.000)/30
  if (dof < 1) dof = 1;
  if (dof <= 20) return kStudentT[static_cast<std::size_t>(dof - 1)];
  if (dof <= 29) return std::exp(-(dof - 20) * c1) * 2.086;
  if (dof <= 59) return std::exp(-(dof - 30) * c2) * 2.045;
  if (dof <= 999) return std::exp(-(dof - 60) / 100.0) * 0.04 + 1.96;
  return 1.96;
}

void lumatinv(Matrix& a, int n, int& info) {
  info = 0;
  Matrix w = a;
  std::vector<int> piv(static_cast<std::size_t>(std::max(n, 0)));
  for (int k = 0; k < n - 1; ++k) {
    int l = k;
    for (int i = k + 1; i < n; ++i) {
      if (std::fabs(w(i, k)) > std::fabs(w(l, k))) l = i;
    }
    piv[static_cast<std::size_t>(k)] = l;
    if (w(l, k) == 0.0) {
      info = k + 1;
      return;
    }
    if (l != k) std::swap(w(l, k), w(k, k));
    for (int i = k + 1; i < n; ++i) w(i, k) = -(w(i, k) / w(k, k));
    for (int j = k + 1; j < n; ++j) {
      const double t = w(l, j);
      if (l != k) {
        w(l, j) = w(k, j);
        w(k, j) = t;
      }
      for (int i = k + 1; i < n; ++i) w(i, j) += t * w(i, k);
    }
  }
  if (n >= 1) {
    piv[static_cast<std::size_t>(n - 1)] = n - 1;
    if (w(n - 1, n - 1) == 0.0) {
      info = n;
      return;
    }
  }
  // Inverse of the upper factor.
  for (int k = 0; k < n; ++k) {
    w(k, k) = 1.0 / w(k, k);
    const double t = -w(k, k);
    for (int i = 0; i < k; ++i) w(i, k) = t * w(i, k);
    for (int j = k + 1; j < n; ++j) {
      const double tj = w(k, j);
      w(k, j) = 0.0;
      for (int i = 0; i <= k; ++i) w(i, j) += tj * w(i, k);
    }
  }
  // Times the inverse of the lower factor, undoing the row exchanges.
  std::vector<double> saved(static_cast<std::size_t>(std::max(n, 0)));
  for (int k = n - 2; k >= 0; --k) {
    for (int i = k + 1; i < n; ++i) {
      saved[static_cast<std::size_t>(i)] = w(i, k);
      w(i, k) = 0.0;
    }
    for (int j = k + 1; j < n; ++j) {
      const double t = saved[static_cast<std::size_t>(j)];
      for (int i = 0; i < n; ++i) w(i, k) += t * w(i, j);
    }
    const int l = piv[static_cast<std::size_t>(k)];
    if (l != k) {
      for (int i = 0; i < n; ++i) std::swap(w(i, k), w(i, l));
    }
  }
  a = std::move(w);
}

void corrprint(Screen& out, int n, const Matrix& c, std::string_view title) {
  out.write("(1X,A,1X,A)", {trim_right(title), "MATRIX:"});
  for (int i = 0; i < n; ++i) {
    std::vector<Item> items{"P(", i + 1, ")"};
    for (int j = 0; j <= i; ++j) items.emplace_back(c(i, j));
    out.write("(3X,A,I1,A,1X,10(5X,D10.4))", items);
  }
  out.write("(/)", {});
}

ErrorAnalysis stderrpar(const FitData& data, std::span<double> var, const MaskBounds& mb) {
  const int np = data.nparam();
  const int m = mb.unmasked;
  ErrorAnalysis e;
  e.masked = mb.masked;
  e.dof = std::max(data.ndata() - m, 1);
  e.t = t2t95(e.dof);
  e.separ.assign(static_cast<std::size_t>(np), 0.0);
  e.clpar.assign(static_cast<std::size_t>(np), 0.0);

  const std::vector<double> r = floor_scales(data, var, mb);
  Matrix jac(data.ndata(), np);
  calculate_jacobian(data, var, jac);
  std::vector<int> free_columns;
  for (int k = 0; k < np; ++k) {
    if (mb.pmask[static_cast<std::size_t>(k)]) free_columns.push_back(k);
  }

  Matrix a(m, m);
  for (int l = 0; l < data.ndata(); ++l) {
    for (int j = 0; j < m; ++j) {
      for (int i = 0; i < m; ++i) {
        a(i, j) +=
            jac(l, free_columns[static_cast<std::size_t>(i)]) * jac(l, free_columns[static_cast<std::size_t>(j)]);
      }
    }
  }
  apply_floor(a, m);

  Matrix v = a;
  int info = 0;
  lumatinv(v, m, info);
  if (info != 0) {
    e.abandoned = true;
    e.separ.assign(static_cast<std::size_t>(np), kAbortedError);
    e.clpar.assign(static_cast<std::size_t>(np), kAbortedHalfWidth);
    return e;
  }
  apply_relative_floor(v, m, r);

  std::vector<double> s(static_cast<std::size_t>(m));
  for (int l = 0; l < m; ++l) {
    const auto ll = static_cast<std::size_t>(l);
    const double sl = std::sqrt(std::fabs(v(l, l)));
    const double least = kFloor * r[ll];
    s[ll] = sl < least ? least : sl;
  }
  e.corrmat = Matrix(m, m);
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < m; ++j) {
      // V is symmetric only up to rounding: the printed lower triangle comes from its upper triangle.
      e.corrmat(j, i) = (v(i, j) / s[static_cast<std::size_t>(i)]) / s[static_cast<std::size_t>(j)];
    }
  }

  std::vector<double> fitted(static_cast<std::size_t>(std::max(data.ndata(), 0)));
  calculate_model_values(data, var, fitted);
  double sum = kFloor;  // starts from the floor, not from 0
  for (std::size_t i = 0; i < fitted.size(); ++i) {
    const double r = fit_residual(data, i, fitted[i]);
    sum += r * r;
  }
  int l = 0;
  for (int k = 0; k < np; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    if (!mb.pmask[kk]) continue;
    e.separ[kk] = std::sqrt(sum / e.dof) * s[static_cast<std::size_t>(l++)];
    e.clpar[kk] = e.separ[kk] * e.t;
  }
  return e;
}

void print_error_analysis(Screen& out, const ErrorAnalysis& errors, std::string_view eqntext) {
  if (errors.abandoned) {
    out.free({" *** ", std::string(pad_to("MATRIX INVERSION: Matrix Inversion Error!", 50)), "...Analysis Aborted!"});
    out.free();
    return;
  }
  out.write("(/1X,A,1X,I2/)", {"Number of masked parameters:", errors.masked});
  out.write("(1X,A,1X,A/)", {"Model:", trim_right(eqntext)});
  corrprint(out, errors.corrmat.rows(), errors.corrmat, "Correlation");
}

void print_final_parameters(Screen& out, std::span<const double> params, const ErrorAnalysis& errors) {
  out.write("(1X,A)", {"Final parameters, standard errors, and 95% CL:"});
  for (std::size_t k = 0; k < params.size(); ++k) {
    const double p = params[k];
    const double se = errors.separ[k];
    const double hw = errors.clpar[k];
    out.write("(3X,A,I1,A,1X,E12.6,1X,A,1X,E12.6, 2X,A,E12.6,A,1X,E12.6,A)",
              {"P(", static_cast<int>(k) + 1, ") =", p, "+/-", se, "[", p - hw, ",", p + hw, "]"});
  }
}

}  // namespace orvelant
