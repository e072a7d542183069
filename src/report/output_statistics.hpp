#pragma once
// Goodness of fit and the row-by-row comparison of observed and fitted values.

#include <span>
#include <vector>

#include "fit/residuals_jacobian.hpp"
#include "io/line_writer.hpp"

namespace orvelant {

struct FitStatistics {
  double rsq = 0.0;       // 1 - SSR/SST, 0 when the data have no spread
  double stderror = 0.0;  // sqrt(SSR / (n - p))
  double ssr = 0.0;
  double aicc = 0.0;
  std::vector<double> ycalc;  // the fitted model at every row
};

// The statistics at the parameters in the P part of var.
FitStatistics compute_statistics(const FitData& data, std::span<const double> var);

// The statistics lines and the comparison table; the Residual column is the
// fit's resid.
void print_statistics(LineWriter& out, std::span<const double> x1, std::span<const double> y1, const FitStatistics& stats,
                      std::span<const double> resid);

// Corrected Akaike information criterion.
double aicc(double ssr, int n, int k);

}  // namespace orvelant
