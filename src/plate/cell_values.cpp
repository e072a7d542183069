/*
 * Turns the text of single cells into numbers, times, readings and header keys. The parsers trim
 * first and give nullopt for text they do not accept. parse_time_cell and parse_reading pass their
 * numbers to parse_number_cell, which turns a decimal comma into a point before parse_real_value
 * sees it. The header tests compare the lower-case key from header_key, so they ignore case and a
 * trailing unit.
 */
#include "plate/cell_values.hpp"

#include <cmath>

#include "io/list_input.hpp"

namespace orvelant {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool all_digits(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A whole number of at most 9 digits (a time field).
std::optional<double> field_value(std::string_view t) {
  // Nine digits stay far below 2^53, so the sum built digit by digit is exact.
  if (!all_digits(t) || t.size() > 9) return std::nullopt;
  double v = 0.0;
  for (char c : t) v = v * 10.0 + (c - '0');
  return v;
}

}  // namespace

std::string_view trim_cell(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return text.substr(b, e - b);
}

std::optional<double> parse_number_cell(std::string_view text, bool decimal_comma) {
  const std::string_view t = trim_cell(text);
  if (t.empty()) return std::nullopt;
  if (!decimal_comma) return parse_real_value(t);
  // Without this "1.234" would pass as a number even though the comma is the decimal mark.
  if (t.find('.') != std::string_view::npos) return std::nullopt;
  std::string with_point(t);
  for (char& c : with_point) {
    if (c == ',') c = '.';
  }
  return parse_real_value(with_point);
}

std::optional<double> parse_time_cell(std::string_view text, bool decimal_comma) {
  const std::string_view t = trim_cell(text);
  const std::size_t first = t.find(':');
  if (first == std::string_view::npos) {
    const auto seconds = parse_number_cell(t, decimal_comma);
    // The negated comparison also refuses NaN, for which every ordered comparison is false.
    if (!seconds || !(*seconds >= 0.0) || *seconds > 1e12) return std::nullopt;
    return seconds;
  }
  const std::size_t second = t.find(':', first + 1);
  // A third colon fits neither form.
  if (second != std::string_view::npos && t.find(':', second + 1) != std::string_view::npos) return std::nullopt;
  const std::string_view seconds_text = t.substr((second == std::string_view::npos ? first : second) + 1);
  // Seconds: two digits, then perhaps a fraction.
  if (seconds_text.size() < 2 || !all_digits(seconds_text.substr(0, 2))) return std::nullopt;
  if (seconds_text.size() > 2) {
    const char mark = seconds_text[2];
    // A mark with nothing after it, as in "1:15.", is refused because all_digits is false for an
    // empty text.
    if (mark != (decimal_comma ? ',' : '.') || !all_digits(seconds_text.substr(3))) return std::nullopt;
  }
  // The shape checked above leaves no room for a sign or an exponent, so only the upper bound
  // remains to be tested.
  const auto seconds = parse_number_cell(seconds_text, decimal_comma);
  if (!seconds || *seconds >= 60.0) return std::nullopt;
  if (second == std::string_view::npos) {
    // No upper bound but the nine digits: "90:00" gives 5400 seconds.
    const auto minutes = field_value(t.substr(0, first));
    if (!minutes) return std::nullopt;
    return *minutes * 60.0 + *seconds;
  }
  const auto hours = field_value(t.substr(0, first));
  // In "0:01:15" the colons are at 1 and 4, so this takes the two characters "01"; the result is 0
  // + 60 + 15 = 75.
  const std::string_view minutes_text = t.substr(first + 1, second - first - 1);
  const auto minutes = minutes_text.size() == 2 ? field_value(minutes_text) : std::nullopt;
  if (!hours || !minutes || *minutes >= 60.0) return std::nullopt;
  return *hours * 3600.0 + *minutes * 60.0 + *seconds;
}

std::optional<Reading> parse_reading(std::string_view text, bool decimal_comma) {
  const std::string_view t = trim_cell(text);
  if (t.empty()) return Reading{};
  if (const auto v = parse_number_cell(t, decimal_comma)) {
    // A number beyond the range of a double is no reading a fit can use.
    if (!std::isfinite(*v)) return std::nullopt;
    return Reading{PointState::Value, *v};
  }
  const std::string key = ascii_lower(t);
  if (key == "na" || key == "nan" || key == "n/a" || key == "#n/a" || key == "-") return Reading{};
  if (key == "ovrflw" || key == "over" || key == "overflow") return Reading{PointState::OutOfRange, 0.0};
  // An empty text would pass this test too, but it has already been returned as Missing.
  if (t.find_first_not_of('?') == std::string_view::npos) return Reading{PointState::OutOfRange, 0.0};
  return std::nullopt;
}

std::string header_key(std::string_view text) {
  std::string_view t = trim_cell(text);
  if (!t.empty() && (t.back() == ')' || t.back() == ']')) {
    const char open = t.back() == ')' ? '(' : '[';
    // Searching from the end drops only the last group: "Signal (a) [b]" gives "signal (a)".
    // Without an opening bracket the text stays whole.
    const std::size_t at = t.rfind(open);
    if (at != std::string_view::npos) t = trim_cell(t.substr(0, at));
  }
  return ascii_lower(t);
}

bool is_time_header(std::string_view text) {
  const std::string key = header_key(text);
  return key == "time" || key == "t" || key == "elapsed time" || key == "kinetic time";
}

bool is_temperature_header(std::string_view text) {
  // Lower-casing changes A to Z only, so the degree bytes compared below come through intact.
  // rfind at position 0 is a prefix test, so text after the match does not matter.
  const std::string key = header_key(text);
  if (key.rfind("temp", 0) == 0) return true;
  // The degree sign in UTF-8 (C2 B0), in Latin-1 (B0), or the ordinal sign
  // some exports put in its place (C2 BA).
  return key.rfind("t\xc2\xb0", 0) == 0 || key.rfind("t\xb0", 0) == 0 || key.rfind("t\xc2\xba", 0) == 0;
}

}  // namespace orvelant
