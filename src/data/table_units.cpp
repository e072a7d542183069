/*
 * Chooses the powers of ten that bring a data set's columns, and then the model's parameters, to
 * sizes the engine's tolerances suit. column_scales decides from each column's largest magnitude,
 * and parameter_scales passes the chosen factors on by dimension. Both sides of a fit need the
 * same ColumnScales, or data and parameters would be in different units.
 */
#include "data/table_units.hpp"

#include <cmath>
#include <string>

#include "io/list_input.hpp"

namespace orvelant {
namespace {

// The engine's absolute levels (its sensitivity and sum-of-squares
// tolerances) hold for numbers between these.
constexpr double kSmallest = 1e-2;
constexpr double kLargest = 1e6;

// NaN entries drop out, since std::max keeps m when the comparison is false; an empty column gives
// 0.
double largest(std::span<const double> column) {
  double m = 0.0;
  for (double x : column) m = std::max(m, std::fabs(x));
  return m;
}

bool ordinary(double m) { return m == 0.0 || (m >= kSmallest && m <= kLargest); }

double power_of_ten(int k) { return parse_real_value("1e" + std::to_string(k)).value_or(1.0); }

}  // namespace

double decade_factor(double magnitude) {
  if (!(magnitude > 0.0) || !std::isfinite(magnitude)) return 1.0;
  // For 0.004 log10 is about -2.4, floor gives -3 and k is 3, so the factor 1000 brings it to 4.
  int k = -static_cast<int>(std::floor(std::log10(magnitude)));
  // log10 may miss by one next to a power of ten.
  if (magnitude * power_of_ten(k) >= 10.0) --k;
  if (magnitude * power_of_ten(k) < 1.0) ++k;
  return power_of_ten(k);
}

ColumnScales column_scales(std::span<const double> s, std::span<const double> i, std::span<const double> v) {
  const double ms = largest(s);
  const double mi = largest(i);
  const double mv = largest(v);
  // One column out of range sends all three through decade_factor: largest values 5, 0 and 2e7
  // give 1, 1 and 1e-7.
  if (ordinary(ms) && ordinary(mi) && ordinary(mv)) return {};
  return {decade_factor(ms), decade_factor(mi), decade_factor(mv)};
}

std::vector<double> parameter_scales(const Model& model, const ColumnScales& scales) {
  std::vector<double> f;
  for (int k = 0; k < model.nparam; ++k) {
    switch (model.dimensions[static_cast<std::size_t>(k)]) {
      case Dimension::Substrate: f.push_back(scales.substrate); break;
      case Dimension::Inhibitor: f.push_back(scales.inhibitor); break;
      case Dimension::Rate: f.push_back(scales.rate); break;
      case Dimension::None: f.push_back(1.0); break;
    }
  }
  return f;
}

}  // namespace orvelant
