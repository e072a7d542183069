#pragma once
// The three result formats of one fitted or refused file.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "batch/batch_fit.hpp"
#include "fit/fit_observer.hpp"

namespace orvelant::batch {

// converged, pass_limit, lambda_too_large, singular_at_lambda_limit,
// no_sensitive_parameters, nan_sensitivity.
std::string_view ending_name(FitEnding ending);

// What each parameter of a model means (Km, Vmax, ...).
std::string_view parameter_meaning(int modelno, int k);

// The model's name without its padding.
std::string model_name(int modelno);

// 17 significant digits, so that the text reads back to the same double;
// nan, inf and -inf for the others. No locale.
std::string csv_number(double v);

// A field quoted when it holds a comma, a quote or a line end (RFC 4180).
std::string csv_field(std::string_view text);

std::string text_block(const FileOutcome& o);

std::string csv_header();
// One record, CRLF-terminated.
std::string csv_row(const FileOutcome& o);

nlohmann::ordered_json json_object(const FileOutcome& o);

// The document text of one object, indented; bytes of a file name that are
// not UTF-8 become U+FFFD rather than stopping the run.
std::string json_text(const nlohmann::ordered_json& j);

inline constexpr std::string_view kProgramName = "orvelant-batch";

}  // namespace orvelant::batch
