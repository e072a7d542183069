#pragma once
// The quantities worked out from a fit and the assay's values: kcat and
// kcat/Km where the model has a Vmax (and a Km) and the enzyme concentration
// is given, Ki from an IC50 by the Cheng-Prusoff relation of the mechanism
// named. Found by the parameters' names, so a user's equation whose names
// say Vmax, Km or IC50 has them too.

#include <string>
#include <vector>

#include "batch/model_choice.hpp"
#include "fit/bounds.hpp"
#include "report/fit_report.hpp"

namespace orvelant::batch {

struct DerivedValue {
  std::string name;   // kcat, kcat/Km, Ki
  std::string key;    // as the CSV and JSON name it: kcat, kcat_km, ki
  Estimate estimate;  // its standard error by the delta method; NaN without the fit's errors
  std::string basis;  // what it was worked out from
};

// names: the parameters' names, P1 first.
std::vector<DerivedValue> derived_values(const std::vector<std::string>& names, const MaskBounds& mb,
                                         const FileFit& fit, const AssayValues& assay);

// Whether a run with these values reports derived quantities at all.
bool reports_derived(const AssayValues& assay);

}  // namespace orvelant::batch
