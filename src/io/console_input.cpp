/*
 * Turns the console's optional line into a plain string or character for a prompt, throwing
 * RunStop when there is no line to return.
 */
#include "io/console_input.hpp"

#include "io/run_stop.hpp"

namespace orvelant {

std::string read_console_line(Console& console, std::string_view prompt_name) {
  auto line = console.read_line();
  if (!line) {
    throw RunStop{kInputFailureStatus, "Console input ended at the " + std::string(prompt_name) + "."};
  }
  return *line;
}

char read_console_char(Console& console, std::string_view prompt_name) {
  std::string line = read_console_line(console, prompt_name);
  return line.empty() ? ' ' : line[0];
}

}  // namespace orvelant
