#pragma once
// Reading the console at a prompt; ended input ends the run.

#include <string>
#include <string_view>

#include "io/console.hpp"

namespace orvelant {

// One console line, or a RunStop naming the prompt when input has ended.
std::string read_console_line(Console& console, std::string_view prompt_name);

// "(A)" into a single character: the first character of the line, or a blank.
char read_console_char(Console& console, std::string_view prompt_name);

}  // namespace orvelant
