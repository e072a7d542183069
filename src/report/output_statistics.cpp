#include "report/output_statistics.hpp"

#include <cmath>
#include <limits>
#include <vector>

namespace orvelant {

double aicc(double ssr, int n, int k) {
  if (n - k <= 1) return std::numeric_limits<double>::max();
  // The floor keeps a perfect fit finite; a NaN sum stays NaN.
  const double s = ssr < 1.0e-30 ? 1.0e-30 : ssr;
  const double dn = n;
  const double dk = k;
  return (dn * std::log(s / dn) + 2.0 * dk) + (dk + 1.0) * (2.0 * dk) / static_cast<double>((n - k) - 1);
}

void output_statistics(Screen& out, const FitData& data, std::span<double> var, std::span<const double> resid,
                       std::span<double> ycalc) {
  const int n = data.ndata;
  const auto un = static_cast<std::size_t>(n);
  std::vector<double> r(un);
  for (int i = 0; i < n; ++i) {
    const auto ii = static_cast<std::size_t>(i);
    ycalc[ii] = model_value(data, i, var);
    r[ii] = data.y1[ii] - ycalc[ii];
  }
  double sum_y = 0.0;
  for (std::size_t i = 0; i < un; ++i) sum_y += data.y1[i];
  const double mean = sum_y / n;
  double ssr = 0.0;
  double sst = 0.0;
  for (std::size_t i = 0; i < un; ++i) ssr += r[i] * r[i];
  for (std::size_t i = 0; i < un; ++i) sst += (data.y1[i] - mean) * (data.y1[i] - mean);
  const double rsq = sst > 0 ? 1.0 - ssr / sst : 0.0;
  const double stderror = std::sqrt(ssr / static_cast<double>(n - data.nparam));
  const double corrected_aic = aicc(ssr, n, data.nparam);

  out.free();
  out.write("(1X,A)", {"Statistics:"});
  out.write("(3X,A,F10.6)", {"R-squared: ", rsq});
  out.write("(3X,A,E12.5)", {"Standard error: ", stderror});
  out.write("(3X,A,E12.5)", {"Sum of squares: ", ssr});
  out.write("(3X,A,1X,E12.5)", {"Corrected AIC: ", corrected_aic});
  out.free();
  out.free({"Data comparison:"});
  out.write("(6X,A, 14X,A, 10X,A, 9X,A)", {"X", "Y_obs", "Y_calc", "Residual"});
  for (int i = 0; i < n; ++i) {
    const auto ii = static_cast<std::size_t>(i);
    const double fitted = model_value(data, i, var);
    out.write("(4(F14.6,1X))", {data.x1[ii], data.y1[ii], fitted, resid[ii]});
  }
}

}  // namespace orvelant
