#include "io/console.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

#include "io/platform.hpp"

namespace orvelant {

std::string strip_cr(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

StdConsole::StdConsole() { platform::prepare_standard_streams(); }

std::optional<std::string> StdConsole::read_line() {
  // Prompts end without a line end: show them before waiting for the answer.
  std::fflush(stdout);
  // As std::getline reads a line: up to the line end, which is dropped, or
  // the end of input; nothing at all read is the end.
  std::string line;
  bool any = false;
  for (int c = std::getc(stdin); c != EOF; c = std::getc(stdin)) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (!any) return std::nullopt;
  return strip_cr(std::move(line));
}

void StdConsole::write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void StdConsole::error(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void StdConsole::pause_seconds(int seconds) {
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

std::filesystem::path StdConsole::current_directory() {
  std::error_code ec;
  auto dir = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path(".") : dir;
}

std::optional<std::string> MemoryConsole::read_line() {
  if (input_.empty()) return std::nullopt;
  std::string line = std::move(input_.front());
  input_.pop_front();
  return strip_cr(std::move(line));
}

}  // namespace orvelant
