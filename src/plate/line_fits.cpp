/*
 * Fits lines and quadratics by least squares and tests how well a line describes the points.
 * test_curvature adds a quadratic term to the line and gets its p value from
 * student_t_two_sided_p, while residual_runs_z fits the line through fit_line and counts the runs
 * of residual signs. The functions share no state and do not check their input: both spans must
 * have the same length, with enough points at distinct times.
 */
#include "plate/line_fits.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace orvelant {
namespace {

double mean(std::span<const double> v) {
  double s = 0.0;
  for (double x : v) s += x;
  return s / static_cast<double>(v.size());
}

}  // namespace

LineFit fit_line(std::span<const double> t, std::span<const double> y) {
  const std::size_t n = t.size();
  const double tm = mean(t);
  const double ym = mean(y);
  double sxx = 0.0;
  double sxy = 0.0;
  double syy = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    sxx += (t[i] - tm) * (t[i] - tm);
    sxy += (t[i] - tm) * (y[i] - ym);
    syy += (y[i] - ym) * (y[i] - ym);
  }
  LineFit fit;
  fit.points = n;
  // Times 0, 1, 2 with values 1, 3, 5 give sxx 2 and sxy 4, so a slope of 2. Equal times would
  // make sxx zero.
  fit.slope = sxy / sxx;
  double ssr = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double r = y[i] - ym - fit.slope * (t[i] - tm);
    ssr += r * r;
  }
  // The mean and the slope use up two degrees of freedom, so two points leave nothing to estimate
  // the scatter from.
  fit.slope_se = n > 2 ? std::sqrt(ssr / static_cast<double>(n - 2) / sxx) : std::numeric_limits<double>::quiet_NaN();
  // A constant trace is described by its flat line exactly.
  fit.r_squared = syy > 0.0 ? std::max(0.0, 1.0 - ssr / syy) : 1.0;
  return fit;
}

CurvatureTest test_curvature(std::span<const double> t, std::span<const double> y) {
  const std::size_t n = t.size();
  const double nd = static_cast<double>(n);
  // Centred and scaled times keep the powers of ordinary size; p2 is the
  // quadratic made orthogonal to the constant and the line over these points.
  const double tm = mean(t);
  // Half the time span, so u covers a length of 2 whatever the unit of time.
  const double h = (t[n - 1] - t[0]) / 2.0;
  const double ym = mean(y);
  double su2 = 0.0;
  double su3 = 0.0;
  double ymax = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double u = (t[i] - tm) / h;
    su2 += u * u;
    su3 += u * u * u;
    ymax = std::max(ymax, std::abs(y[i]));
  }
  const double a = su3 / su2;
  const double c = su2 / nd;
  double suy = 0.0;
  double sp2 = 0.0;
  double sp2y = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double u = (t[i] - tm) / h;
    // For times 0, 1, 2, 3, u is -1, -1/3, 1/3, 1, which gives a = 0, c = 5/9 and p2 = 4/9, -4/9,
    // -4/9, 4/9.
    const double p2 = u * u - a * u - c;
    suy += u * (y[i] - ym);
    sp2 += p2 * p2;
    sp2y += p2 * (y[i] - ym);
  }
  const double b1 = suy / su2;
  // Because p2 is orthogonal to the line, b1 and b2 each come from their own sums, with no system
  // of equations to solve.
  const double b2 = sp2y / sp2;
  double ssr = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double u = (t[i] - tm) / h;
    const double r = y[i] - ym - b1 * u - b2 * (u * u - a * u - c);
    ssr += r * r;
  }
  // Three coefficients are fitted. The subtraction is unsigned, so fewer than three points would
  // wrap around.
  const std::size_t df = n - 3;
  const double floor = 1e-9 * ymax;
  const double s2 = std::max(ssr / static_cast<double>(df), floor * floor);
  CurvatureTest test;
  // A trace of zeros has a floor of zero too; it keeps the defaults, t 0 and p 1.
  if (s2 > 0.0) {
    test.t_value = b2 / std::sqrt(s2 / sp2);
    test.p = student_t_two_sided_p(std::abs(test.t_value), df);
  }
  // The quadratic's slope in u runs b1 + b2 (2u - a): from the first point to
  // the last it changes by 2 b2 (u_last - u_first).
  const double u_first = (t[0] - tm) / h;
  const double u_last = (t[n - 1] - tm) / h;
  // Dividing by the signed b1 makes a falling trace that gets steeper count as positive too. With
  // u from -1 to 1, b1 = 2 and b2 = 0.5 the result is 1.
  if (b1 != 0.0) test.steepening = 2.0 * b2 * (u_last - u_first) / b1;
  return test;
}

double residual_runs_z(std::span<const double> t, std::span<const double> y) {
  const LineFit line = fit_line(t, y);
  const double tm = mean(t);
  const double ym = mean(y);
  double positive = 0.0;
  double negative = 0.0;
  double runs = 0.0;
  int last = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const double r = y[i] - ym - line.slope * (t[i] - tm);
    const int sign = r > 0.0 ? 1 : (r < 0.0 ? -1 : 0);
    if (sign == 0) continue;
    (sign > 0 ? positive : negative) += 1.0;
    // last starts at 0, which matches neither sign, so the first nonzero residual opens a run.
    // Signs + + - - + make 3 runs, against 3.4 expected.
    if (sign != last) runs += 1.0;
    last = sign;
  }
  const double n = positive + negative;
  if (positive == 0.0 || negative == 0.0 || n < 3.0) return 0.0;
  const double expected = 2.0 * positive * negative / n + 1.0;
  const double variance = 2.0 * positive * negative * (2.0 * positive * negative - n) / (n * n * (n - 1.0));
  return variance > 0.0 ? (runs - expected) / std::sqrt(variance) : 0.0;
}

double student_t_two_sided_p(double t, std::size_t df) {
  // The negated test also sends NaN here, giving a p of 1.
  if (!(t > 0.0)) return 1.0;
  if (std::isinf(t)) return 0.0;
  const double nu = static_cast<double>(df);
  const double theta = std::atan(t / std::sqrt(nu));
  const double c2 = std::cos(theta) * std::cos(theta);
  // A = P(|T| < t): for odd df, (2/pi)(theta + sin cos (1 + 2/3 c2 + 2*4/(3*5) c2^2 + ...));
  // for even df, sin (1 + 1/2 c2 + 1*3/(2*4) c2^2 + ...), df/2 terms either way.
  double sum = 1.0;
  double term = 1.0;
  double inside = 0.0;
  if (df % 2 == 1) {
    // The starting 1 is the first term, so df = 3 skips the loop and df = 5 adds one term.
    for (std::size_t k = 1; 2 * k + 3 <= df; ++k) {
      term *= c2 * (2.0 * static_cast<double>(k)) / (2.0 * static_cast<double>(k) + 1.0);
      sum += term;
    }
    inside = df == 1 ? 2.0 * theta / std::numbers::pi
                     : 2.0 / std::numbers::pi * (theta + std::sin(theta) * std::cos(theta) * sum);
  } else {
    for (std::size_t k = 1; 2 * k + 2 <= df; ++k) {
      term *= c2 * (2.0 * static_cast<double>(k) - 1.0) / (2.0 * static_cast<double>(k));
      sum += term;
    }
    inside = std::sin(theta) * sum;
  }
  return std::clamp(1.0 - inside, 0.0, 1.0);
}

}  // namespace orvelant
