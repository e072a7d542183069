/*
 * Derives goodness-of-fit numbers from the model's values at the given parameters and prints them
 * above a table of the data. The fitted column travels inside the result, so the table shows the
 * same values the sums were made from. The residual column comes from the caller and plays no part
 * in those sums.
 */
#include "report/output_statistics.hpp"

#include <cmath>
#include <limits>
#include <vector>

namespace orvelant {

double aicc(double ssr, int n, int k) {
  // The last term divides by n - k - 1, so too few rows give the largest double, which ranks worst
  // where lower is better. For n = 10 and k = 2 that term is 3 * 4 / 7, about 1.71.
  if (n - k <= 1) return std::numeric_limits<double>::max();
  // The floor keeps a perfect fit finite; a NaN sum stays NaN.
  const double s = ssr < 1.0e-30 ? 1.0e-30 : ssr;
  const double dn = n;
  const double dk = k;
  return (dn * std::log(s / dn) + 2.0 * dk) + (dk + 1.0) * (2.0 * dk) / static_cast<double>((n - k) - 1);
}

FitStatistics compute_statistics(const FitData& data, std::span<const double> var) {
  const int n = data.ndata();
  const auto un = static_cast<std::size_t>(n);
  FitStatistics st;
  st.ycalc.assign(un, 0.0);
  calculate_model_values(data, var, st.ycalc);
  std::vector<double> r(un);
  for (std::size_t i = 0; i < un; ++i) r[i] = data.y1[i] - st.ycalc[i];
  double sum_y = 0.0;
  for (std::size_t i = 0; i < un; ++i) sum_y += data.y1[i];
  const double mean = sum_y / n;
  double ssr = 0.0;
  double sst = 0.0;
  for (std::size_t i = 0; i < un; ++i) ssr += r[i] * r[i];
  for (std::size_t i = 0; i < un; ++i) sst += (data.y1[i] - mean) * (data.y1[i] - mean);
  // Negative when the model does worse than the mean.
  st.rsq = sst > 0 ? 1.0 - ssr / sst : 0.0;
  // Masked parameters count here too, whereas stderrpar's dof counts only the free ones.
  st.stderror = std::sqrt(ssr / static_cast<double>(n - data.nparam()));
  st.ssr = ssr;
  st.aicc = aicc(ssr, n, data.nparam());
  return st;
}

void print_statistics(LineWriter& out, std::span<const double> x1, std::span<const double> y1, const FitStatistics& stats,
                      std::span<const double> resid) {
  out.free();
  out.write("(1X,A)", {"Statistics:"});
  out.write("(3X,A,F10.6)", {"R-squared: ", stats.rsq});
  out.write("(3X,A,E12.5)", {"Standard error: ", stats.stderror});
  out.write("(3X,A,E12.5)", {"Sum of squares: ", stats.ssr});
  out.write("(3X,A,1X,E12.5)", {"Corrected AIC: ", stats.aicc});
  out.free();
  out.free({"Data comparison:"});
  out.write("(6X,A, 14X,A, 10X,A, 9X,A)", {"X", "Y_obs", "Y_calc", "Residual"});
  // The model is evaluated once per row: the fitted column is ycalc itself.
  for (std::size_t i = 0; i < stats.ycalc.size(); ++i) {
    out.write("(4(F14.6,1X))", {x1[i], y1[i], stats.ycalc[i], resid[i]});
  }
}

}  // namespace orvelant
