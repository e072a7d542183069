#pragma once
// Quantities worked out from fitted parameters and what the assay gives
// beside them, with standard errors by the delta method: the turnover
// number kcat = Vmax/E, the specificity constant kcat/Km, and the inhibition
// constant Ki from an IC50 by the Cheng-Prusoff relations. The enzyme and
// substrate concentrations are taken as exact.

#include <optional>
#include <string_view>

namespace orvelant {

struct Estimate {
  double value = 0.0;
  double se = 0.0;
};

// kcat from Vmax at the enzyme concentration e.
Estimate turnover_number(Estimate vmax, double e);

// kcat/Km from Km and Vmax, whose estimates correlate by r (as the error
// analysis gives it), at the enzyme concentration e.
Estimate specificity_constant(Estimate km, Estimate vmax, double r, double e);

enum class Mechanism { Competitive, Noncompetitive, Uncompetitive };

// nullopt for a name that is none of the three.
std::optional<Mechanism> mechanism_named(std::string_view name);
std::string_view mechanism_name(Mechanism m);

// Ki from an IC50 measured at substrate concentration s, with Km (and its
// standard error, 0 when unknown) from another experiment: independent of
// the IC50's.
Estimate cheng_prusoff(Mechanism m, Estimate ic50, double s, Estimate km);

}  // namespace orvelant
