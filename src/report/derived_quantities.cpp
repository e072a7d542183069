/*
 * Derives kinetic constants from fitted estimates. Each function takes value and standard error
 * pairs and returns a new pair, keeping no state; the error follows from the partial derivatives.
 * Divisors are used as given, so e, Km and Km + S must be nonzero.
 */
#include "report/derived_quantities.hpp"

#include <cmath>

namespace orvelant {

Estimate turnover_number(Estimate vmax, double e) { return {vmax.value / e, vmax.se / e}; }

Estimate specificity_constant(Estimate km, Estimate vmax, double r, double e) {
  const double value = vmax.value / (e * km.value);
  // The gradient of Vmax/(E Km) in (Km, Vmax).
  const double d_km = -value / km.value;
  const double d_vmax = 1.0 / (e * km.value);
  const double var = d_km * d_km * km.se * km.se + d_vmax * d_vmax * vmax.se * vmax.se +
                     2.0 * d_km * d_vmax * r * km.se * vmax.se;
  // With positive estimates the two slopes have opposite signs, so for r near 1 the terms nearly
  // cancel and rounding can push var just below zero; the clamp keeps the root real.
  return {value, std::sqrt(std::fmax(var, 0.0))};
}

std::optional<Mechanism> mechanism_named(std::string_view name) {
  if (name == "competitive") return Mechanism::Competitive;
  if (name == "noncompetitive") return Mechanism::Noncompetitive;
  if (name == "uncompetitive") return Mechanism::Uncompetitive;
  return std::nullopt;
}

std::string_view mechanism_name(Mechanism m) {
  switch (m) {
    case Mechanism::Competitive: return "competitive";
    case Mechanism::Noncompetitive: return "noncompetitive";
    case Mechanism::Uncompetitive: return "uncompetitive";
  }
  return "";
}

// With IC50 10, S 6 and Km 2, competitive gives 10 * 2/8 = 2.5 and uncompetitive 10 * 6/8 = 7.5.
// Noncompetitive ignores S and Km.
Estimate cheng_prusoff(Mechanism m, Estimate ic50, double s, Estimate km) {
  if (m == Mechanism::Noncompetitive) return ic50;
  const double sum = km.value + s;
  // Competitive: Ki = IC50 Km/(Km + S); uncompetitive: Ki = IC50 S/(Km + S).
  const double share = m == Mechanism::Competitive ? km.value / sum : s / sum;
  const double d_km = m == Mechanism::Competitive ? ic50.value * s / (sum * sum) : -ic50.value * s / (sum * sum);
  const double a = share * ic50.se;
  const double b = d_km * km.se;
  return {ic50.value * share, std::sqrt(a * a + b * b)};
}

}  // namespace orvelant
