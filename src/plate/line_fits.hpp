#pragma once
// Straight-line and quadratic fits of a stretch of a trace, in closed form,
// and the two tests the window rule asks of a stretch: is there curvature (the
// quadratic term's t test), and do the line's residuals change sign as often
// as noise would (the runs test).

#include <cstddef>
#include <span>

namespace orvelant {

struct LineFit {
  double slope = 0.0;
  double slope_se = 0.0;  // NaN for two points
  double r_squared = 0.0;
  std::size_t points = 0;
};

// At least two points with distinct times.
LineFit fit_line(std::span<const double> t, std::span<const double> y);

struct CurvatureTest {
  double t_value = 0.0;  // the quadratic term over its standard error
  double p = 1.0;        // two-sided
  // How much the quadratic's slope grows in magnitude from the first to the
  // last point, relative to the line's slope: above 0 the stretch steepens
  // (a lag), below 0 it flattens (depletion).
  double steepening = 0.0;
};

// At least four points with distinct times. The residual standard deviation
// is taken as at least 1e-9 of the largest magnitude of y, so that a line
// exact to rounding is never found curved.
CurvatureTest test_curvature(std::span<const double> t, std::span<const double> y);

// The z score of the number of sign runs in the residuals of the line
// through the points (zero residuals skipped); 0 when one sign is absent.
double residual_runs_z(std::span<const double> t, std::span<const double> y);

// P(|T| >= t) for Student's t with df >= 1 degrees of freedom (exact finite
// series in the angle atan(t / sqrt(df))).
double student_t_two_sided_p(double t, std::size_t df);

}  // namespace orvelant
