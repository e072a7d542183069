#pragma once
// The three result formats of a comparison of candidate models.

#include <nlohmann/json.hpp>
#include <string>

#include "batch/batch_run.hpp"
#include "batch/compare.hpp"

namespace orvelant::batch {

// A readable table per file: candidates, parameters, F tests, verdict.
std::string compare_text_block(const Comparison& cmp);

std::string compare_csv_header();
// One CRLF-terminated record per candidate; one for a refused file, its
// reason in the verdict cell.
std::string compare_csv_rows(const Comparison& cmp);

nlohmann::ordered_json compare_json_object(const Comparison& cmp);

// What the output holds for one file in the format; first says whether the
// file is the first of a JSON array.
std::string comparison_chunk(const Comparison& cmp, Format format, bool first);

}  // namespace orvelant::batch
