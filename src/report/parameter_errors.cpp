/*
 * Estimates how tightly the data pin down the fitted parameters, and prints the result. stderrpar
 * forms J'J over the free parameters, floors and inverts it, floors the inverse in scaled units,
 * and takes errors and correlations from that. The matrices are indexed by free parameter but
 * separ and clpar by model parameter, with pmask linking the two numberings. A failed inversion
 * sets a flag that the printing code tests before it reaches the correlations.
 */
#include "report/parameter_errors.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "io/text_helpers.hpp"
#include "report/lumatinv.hpp"
#include "report/t2t95.hpp"

namespace orvelant {
namespace {

constexpr double kFloor = 2.22e-16;  // the literal, not the machine epsilon
constexpr double kAbortedError = 99999.999999;
constexpr double kAbortedHalfWidth = 99999.9999;

// Keeps an insensitive parameter from making the matrix exactly singular.
void apply_floor(Matrix& m, int n) {
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      // copysign keeps the entry's sign, and a plain zero becomes the positive floor. A NaN fails
      // the comparison and stays.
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
      // Scales of 0.5 and 0.25 give a threshold of 2.22e-16 / 8 = 2.775e-17.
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
  // Since m is at least 0.5, 2^(e-1) never exceeds a: 6 is 0.75 * 2^3 and gives 4, while 8 is 0.5
  // * 2^4 and gives 8.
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
    // Masked parameters add no entry, so r lines up with the rows of the reduced matrix and not
    // with params. With a largest |Y| of 100 (64) and a parameter of 0.3 (0.25), the scale is
    // 1/256.
    if (mb.pmask[kk]) r.push_back(power_of_two_at_or_below(params[kk]) / sy);
  }
  return r;
}

void corrprint(LineWriter& out, int n, const Matrix& c, std::string_view title) {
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
  // Masked parameters are skipped by the last loop and keep this zero.
  e.separ.assign(static_cast<std::size_t>(np), 0.0);
  e.clpar.assign(static_cast<std::size_t>(np), 0.0);

  const std::vector<double> r = floor_scales(data, var, mb);
  Matrix jac(data.ndata(), np);
  calculate_jacobian(data, var, jac);
  std::vector<int> free_columns;
  for (int k = 0; k < np; ++k) {
    if (mb.pmask[static_cast<std::size_t>(k)]) free_columns.push_back(k);
  }

  // Only free columns enter, so a masked parameter is treated as known exactly and does not widen
  // the others' errors.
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
    // Masked parameters get the placeholder as well, and corrmat stays as default-constructed.
    e.separ.assign(static_cast<std::size_t>(np), kAbortedError);
    e.clpar.assign(static_cast<std::size_t>(np), kAbortedHalfWidth);
    return e;
  }
  apply_relative_floor(v, m, r);

  std::vector<double> s(static_cast<std::size_t>(m));
  for (int l = 0; l < m; ++l) {
    const auto ll = static_cast<std::size_t>(l);
    // The absolute value keeps the root real if rounding left a variance slightly negative. s is
    // the standard error before scaling by the residual spread.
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
    // This r is one residual and hides the vector of floor scales above.
    const double r = fit_residual(data, i, fitted[i]);
    sum += r * r;
  }
  int l = 0;
  for (int k = 0; k < np; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    if (!mb.pmask[kk]) continue;
    // l moves only past free parameters, so the skip above must come first: with the mask 1, 0, 1
    // the third parameter takes s[1]. A sum of 8 with dof 2 and s of 0.5 gives an error of 1.
    e.separ[kk] = std::sqrt(sum / e.dof) * s[static_cast<std::size_t>(l++)];
    e.clpar[kk] = e.separ[kk] * e.t;
  }
  return e;
}

void print_error_analysis(LineWriter& out, const ErrorAnalysis& errors, std::string_view eqntext) {
  if (errors.abandoned) {
    out.free({" *** ", std::string(pad_to("MATRIX INVERSION: Matrix Inversion Error!", 50)), "...Analysis Aborted!"});
    out.free();
    return;
  }
  out.write("(/1X,A,1X,I2/)", {"Number of masked parameters:", errors.masked});
  out.write("(1X,A,1X,A/)", {"Model:", trim_right(eqntext)});
  corrprint(out, errors.corrmat.rows(), errors.corrmat, "Correlation");
}

// The limits are p plus and minus the half-width, not clipped to the fit's bounds. A masked
// parameter at 2.5 shows [2.5, 2.5], unless the analysis was abandoned and the placeholders
// appear.
void print_final_parameters(LineWriter& out, std::span<const double> params, const ErrorAnalysis& errors) {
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
