#pragma once
// The words and number texts that every result format shares: the program's
// name, the names of endings and models, and numbers as digits (by
// std::to_chars: no locale, correctly rounded).

#include <charconv>
#include <string>
#include <string_view>

#include "fit/fit_observer.hpp"
#include "io/text_helpers.hpp"

namespace orvelant::batch {

inline constexpr std::string_view kProgramName = "orvelant-batch";

// converged, pass_limit, lambda_too_large, singular_at_lambda_limit,
// no_sensitive_parameters, nan_sensitivity.
std::string_view ending_name(FitEnding ending);

// The name of a model number from 1 to 6 without its padding; empty for any other.
std::string model_name(int modelno);

// The shortest digits that read back to the same double.
std::string number_chars(double v);
// The digits in the format and precision std::to_chars takes.
std::string number_chars(double v, std::chars_format format, int precision);

// 17 significant digits, so that the text reads back to the same double;
// nan, inf and -inf for the others.
std::string csv_number(double v);

// escaped_text (io/text_helpers.hpp) shows a name or a line on the error
// stream and in the text format.
// A field quoted when it holds a comma, a quote or a line end (RFC 4180).
std::string csv_field(std::string_view text);

}  // namespace orvelant::batch
