#pragma once
// The profile limits and the warnings in each result format; the formats
// of batch_formats put them in their places.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "batch/batch_fit.hpp"

namespace orvelant::batch {

// The lines after the plot's legend: the limits block when the profile was
// asked for, the warnings block when there are warnings; each after an
// empty line. Empty for a refused file.
std::string uncertainty_text(const FileOutcome& o);

// ",p1_profile_lo,p1_profile_hi,...,p4_profile_hi,warnings": the columns
// between p4_hi and message.
std::string uncertainty_csv_header();
// Their cells, already quoted where needed.
std::vector<std::string> uncertainty_csv_cells(const FileOutcome& o);

// profile_lo95 and profile_hi95 of parameter k: a number, "bound" for an
// open side, null when not asked for or not found.
void add_profile_json(nlohmann::ordered_json& parameter, const FileOutcome& o, std::size_t k);
nlohmann::ordered_json warnings_json(const FileOutcome& o);

}  // namespace orvelant::batch
