#pragma once
// Goodness of fit and the row-by-row comparison of observed and fitted values.

#include <span>

#include "fit/residuals_jacobian.hpp"
#include "io/screen.hpp"

namespace orvelant {

// Fills ycalc with the fitted model at every row and prints the statistics
// and the comparison table; the Residual column is the fit's resid.
void output_statistics(Screen& out, const FitData& data, std::span<double> var, std::span<const double> resid,
                       std::span<double> ycalc);

// Corrected Akaike information criterion.
double aicc(double ssr, int n, int k);

}  // namespace orvelant
