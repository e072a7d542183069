#pragma once
// The values of single cells in reads and maps: numbers (C-locale form, or
// with a decimal comma when the text uses one), times, the readers' tokens for
// readings out of range, and the header names of the time and temperature
// columns.

#include <optional>
#include <string>
#include <string_view>

namespace orvelant {

// The cell without blanks and tabs around it.
std::string_view trim_cell(std::string_view text);

// A number read as the data files' numbers are; with decimal_comma a comma
// stands for the decimal point (and a point is then refused).
std::optional<double> parse_number_cell(std::string_view text, bool decimal_comma);

// Seconds from "75", "75.5", "1:15" (mm:ss) or "0:01:15" (h:mm:ss); in the
// colon forms the seconds may carry a fraction, and minutes and seconds after
// a colon stay below 60 (the minutes of mm:ss are not bounded).
std::optional<double> parse_time_cell(std::string_view text, bool decimal_comma);

enum class PointState { Value, Missing, OutOfRange };

struct Reading {
  PointState state = PointState::Missing;
  double value = 0.0;  // only for Value
};

// A well's cell: a number; empty or a missing-value token (NA, NaN, N/A,
// #N/A, -) is Missing; OVRFLW, OVER (any case) or a run of '?' is OutOfRange.
// nullopt for any other text and for a number beyond the range of a double.
std::optional<Reading> parse_reading(std::string_view text, bool decimal_comma);

// A header name in lower case (ASCII), without blanks around it and without a
// trailing unit in parentheses or brackets: "Time [s]" gives "time".
std::string header_key(std::string_view text);

// "Time", "t", "Elapsed time", "Time [s]", "Time (h:mm:ss)".
bool is_time_header(std::string_view text);

// "Temperature", "Temp. [°C]", "T° 340" (a T right before a degree sign).
bool is_temperature_header(std::string_view text);

}  // namespace orvelant
