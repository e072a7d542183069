#pragma once
// The console a run talks to: line input, output, the error stream, the pause
// and the current directory. The real one wires the standard streams; tests
// use MemoryConsole, which runs whole dialogues in memory without waiting.

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "io/line_writer.hpp"

namespace orvelant {

class Console : public TextSink {
 public:
  // One line without its line end (a CR right before the LF is dropped);
  // nullopt once input has ended or cannot be read.
  virtual std::optional<std::string> read_line() = 0;
  void write(std::string_view text) override = 0;
  virtual void error(std::string_view text) = 0;
  virtual void pause_seconds(int seconds) = 0;
  virtual std::filesystem::path current_directory() = 0;
};

// Standard input, output and error; pauses really wait. A write to
// standard output that fails ends the run (RunStop with the system's reason).
// What is written is held and handed to standard output in pieces: before
// an answer is read, a pause, an error line and at the end, and whenever
// a piece is full (a record a call to the C library cost more than the
// record itself).
class StdConsole final : public Console {
 public:
  StdConsole();
  ~StdConsole() override;
  StdConsole(const StdConsole&) = delete;
  StdConsole& operator=(const StdConsole&) = delete;
  std::optional<std::string> read_line() override;
  void write(std::string_view text) override;
  void error(std::string_view text) override;
  void pause_seconds(int seconds) override;
  std::filesystem::path current_directory() override;

  // At the end of the run: what standard output still holds goes out and it
  // is closed. The run's status, or the output failure's when this fails
  // (reported on the error stream unless the run reported it already).
  int finish(int status);

 private:
  void check_output(bool ok);
  // The held text to standard output; false when that write failed.
  bool hand_over();
  bool output_failed_ = false;
  std::string held_;
};

class MemoryConsole final : public Console {
 public:
  MemoryConsole(std::filesystem::path directory, std::deque<std::string> input)
      : directory_(std::move(directory)), input_(std::move(input)) {}

  std::optional<std::string> read_line() override;
  void write(std::string_view text) override { out_ += text; }
  void error(std::string_view text) override { err_ += text; }
  void pause_seconds(int seconds) override { paused_seconds_ += seconds; }
  std::filesystem::path current_directory() override { return directory_; }

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }
  int paused_seconds() const { return paused_seconds_; }

 private:
  std::filesystem::path directory_;
  std::deque<std::string> input_;
  std::string out_;
  std::string err_;
  int paused_seconds_ = 0;
};

// Strips the line end of one raw input line: a trailing CR belongs to a CRLF.
std::string strip_cr(std::string line);

}  // namespace orvelant
