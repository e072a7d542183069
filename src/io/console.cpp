#include "io/console.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "io/platform.hpp"
#include "io/run_stop.hpp"

namespace orvelant {

std::string strip_cr(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

namespace {

std::string output_failure(int err) {
  return "Cannot write to standard output: " +
         (err ? std::generic_category().message(err) : std::string("the system refused it"));
}

}  // namespace

namespace {
// As much as standard output's own buffer takes at once.
constexpr std::size_t kHeldBytes = 4096;
}  // namespace

StdConsole::StdConsole() {
  platform::prepare_standard_streams();
  held_.reserve(kHeldBytes);
}

// Whatever is still held goes out; a failure shows at the close of the
// stream, as it would have from the stream's own buffer.
StdConsole::~StdConsole() { hand_over(); }

bool StdConsole::hand_over() {
  if (held_.empty()) return true;
  const bool ok = std::fwrite(held_.data(), 1, held_.size(), stdout) == held_.size();
  held_.clear();
  return ok;
}

// A screen that did not reach its reader must not end as a run that did.
void StdConsole::check_output(bool ok) {
  if (ok && !std::ferror(stdout)) return;
  const int err = errno;
  if (output_failed_) return;
  output_failed_ = true;
  throw RunStop{kOutputFailureStatus, output_failure(err)};
}

std::optional<std::string> StdConsole::read_line() {
  // Prompts end without a line end: show them before waiting for the answer.
  errno = 0;
  check_output(hand_over() && std::fflush(stdout) == 0);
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

void StdConsole::write(std::string_view text) {
  held_ += text;
  if (held_.size() < kHeldBytes) return;
  errno = 0;
  check_output(hand_over());
}

void StdConsole::error(std::string_view text) {
  hand_over();
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void StdConsole::pause_seconds(int seconds) {
  errno = 0;
  check_output(hand_over() && std::fflush(stdout) == 0);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

int StdConsole::finish(int status) {
  errno = 0;
  const bool handed = hand_over();
  const bool flushed = std::fflush(stdout) == 0 && handed && !std::ferror(stdout);
  const int flush_err = errno;
  errno = 0;
  const bool closed = std::fclose(stdout) == 0;
  const int err = flushed ? errno : flush_err;
  if (output_failed_) return kOutputFailureStatus;
  if (flushed && closed) return status;
  output_failed_ = true;
  error(output_failure(err) + "\n");
  return kOutputFailureStatus;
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
