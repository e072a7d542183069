/*
 * Makes the texts that results are printed with. Numbers go through chars, a thin layer over
 * std::to_chars; csv_number settles nan and the infinities before reaching it, and csv_field
 * quotes text only where it must.
 */
#include "batch/result_text.hpp"

#include <array>
#include <cmath>

#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant::batch {
namespace {

template <class... Format>
std::string chars(double v, Format... format) {
  // std::to_chars writes no terminating zero, so the string's end is taken from r.ptr.
  std::array<char, 64> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, format...);
  return std::string(buf.data(), r.ptr);
}

}  // namespace

std::string_view ending_name(FitEnding ending) {
  switch (ending) {
    case FitEnding::Converged: return "converged";
    case FitEnding::PassLimit: return "pass_limit";
    case FitEnding::LambdaTooLarge: return "lambda_too_large";
    case FitEnding::SingularAtLambdaLimit: return "singular_at_lambda_limit";
    case FitEnding::NoSensitiveParameters: return "no_sensitive_parameters";
    case FitEnding::NaNSensitivity: return "nan_sensitivity";
  }
  return "";
}

std::string model_name(int modelno) {
  // The range is checked before npar is asked, so other numbers never reach the catalogue.
  if (modelno < 1 || modelno > kModelCount) return "";
  return std::string(trim_right(npar(modelno).modelname));
}

std::string number_chars(double v) { return chars(v); }

std::string number_chars(double v, std::chars_format format, int precision) { return chars(v, format, precision); }

std::string csv_number(double v) {
  // Written by hand so that a nan's sign bit cannot show in the text.
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // For example, 0.1 becomes 0.10000000000000001.
  return number_chars(v, std::chars_format::general, 17);
}

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string s = "\"";
  // A quote inside the field is doubled: a"b becomes "a""b".
  for (char c : text) {
    if (c == '"') s += '"';
    s += c;
  }
  return s + "\"";
}

}  // namespace orvelant::batch
