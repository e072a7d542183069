#pragma once
// Standard errors, 95 % confidence half-widths and correlations of the
// fitted parameters, and the final parameter table.

#include <span>
#include <string_view>
#include <vector>

#include "fit/bounds.hpp"
#include "fit/fit_model.hpp"
#include "fit/matrix.hpp"
#include "fit/residuals_jacobian.hpp"
#include "io/line_writer.hpp"

namespace orvelant {

// The error analysis as a value. When the normal matrix cannot be inverted
// the analysis is abandoned: the errors and half-widths are then the
// report's placeholders and there is no correlation matrix.
struct ErrorAnalysis {
  bool abandoned = false;
  int masked = 0;
  int dof = 1;                // degrees of freedom, at least 1
  double t = 0.0;             // two-sided 95 % Student t for dof
  std::vector<double> separ;  // standard error per parameter; 0 for a masked one
  std::vector<double> clpar;  // 95 % half-width per parameter
  Matrix corrmat;             // correlations of the free parameters
};

// The analysis at the fitted parameters in the P part of var.
ErrorAnalysis stderrpar(const FitData& data, std::span<double> var, const MaskBounds& mb);

// The analysis lines: the abandon line, or the masked count, the model and
// the correlation matrix.
void print_error_analysis(LineWriter& out, const ErrorAnalysis& errors, std::string_view eqntext);

// The largest power of two not above |x|; 1 for 0 and for a value that is
// not finite.
double power_of_two_at_or_below(double x);

// The scale of each free parameter's floor in the error analysis, in
// ascending parameter order: the power of two of |P_k| over that of the
// largest |Y|. Both are powers of two, so the floors carry no rounding.
std::vector<double> floor_scales(const FitData& data, std::span<const double> params, const MaskBounds& mb);

void corrprint(LineWriter& out, int n, const Matrix& c, std::string_view title);

void print_final_parameters(LineWriter& out, std::span<const double> params, const ErrorAnalysis& errors);

}  // namespace orvelant
