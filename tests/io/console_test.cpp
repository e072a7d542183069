// The real console on redirected standard streams: what it writes reaches
// the output and error streams in the order it was written (a prompt is on
// the screen before its answer is awaited, an error line is never overtaken
// by output written before it), lines read lose their CR, and the current
// folder is the process's.

#include "io/console.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "support/test_support.hpp"

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// The console writes in text mode there: every line end becomes CRLF.
const std::string kEol = "\r\n";
int dup_fd(int fd) { return _dup(fd); }
int dup2_fd(int from, int to) { return _dup2(from, to); }
int close_fd(int fd) { return _close(fd); }
int open_for_writing(const fs::path& p) { return _wopen(p.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600); }
int open_for_reading(const fs::path& p) { return _wopen(p.c_str(), _O_RDONLY | _O_BINARY); }
int fd_of(std::FILE* f) { return _fileno(f); }
#else
const std::string kEol = "\n";
int dup_fd(int fd) { return ::dup(fd); }
int dup2_fd(int from, int to) { return ::dup2(from, to); }
int close_fd(int fd) { return ::close(fd); }
int open_for_writing(const fs::path& p) { return ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600); }
int open_for_reading(const fs::path& p) { return ::open(p.c_str(), O_RDONLY); }
int fd_of(std::FILE* f) { return fileno(f); }
#endif

// Standard output and error both go into one file while the object lives,
// so the file shows the order in which their bytes reached the system.
class CapturedStreams {
 public:
  explicit CapturedStreams(const fs::path& file) : file_(file) {
    std::fflush(stdout);
    std::fflush(stderr);
    saved_out_ = dup_fd(fd_of(stdout));
    saved_err_ = dup_fd(fd_of(stderr));
    const int fd = open_for_writing(file);
    dup2_fd(fd, fd_of(stdout));
    dup2_fd(fd, fd_of(stderr));
    close_fd(fd);
  }
  ~CapturedStreams() { restore(); }
  CapturedStreams(const CapturedStreams&) = delete;
  CapturedStreams& operator=(const CapturedStreams&) = delete;

  // What has reached the file so far; nothing is flushed to get it.
  std::string so_far() const { return read_file(file_); }

  void restore() {
    if (saved_out_ < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    dup2_fd(saved_out_, fd_of(stdout));
    dup2_fd(saved_err_, fd_of(stderr));
    close_fd(saved_out_);
    close_fd(saved_err_);
    saved_out_ = saved_err_ = -1;
  }

 private:
  fs::path file_;
  int saved_out_ = -1;
  int saved_err_ = -1;
};

// Standard input reads from a text while the object lives: the text is a
// file put in place of descriptor 0, as a shell redirection does.
class TypedInput {
 public:
  TypedInput(const fs::path& file, const std::string& text) {
    {
      std::FILE* f = std::fopen(file.string().c_str(), "wb");
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    saved_ = dup_fd(fd_of(stdin));
    const int fd = open_for_reading(file);
    dup2_fd(fd, fd_of(stdin));
    close_fd(fd);
    std::clearerr(stdin);
  }
  ~TypedInput() {
    dup2_fd(saved_, fd_of(stdin));
    close_fd(saved_);
    std::clearerr(stdin);
    std::cin.clear();
  }
  TypedInput(const TypedInput&) = delete;
  TypedInput& operator=(const TypedInput&) = delete;

 private:
  int saved_ = -1;
};

TEST(StdConsole, OutputAndErrorLinesKeepTheirOrder) {
  TempDir dir;
  CapturedStreams streams(dir.path() / "screen.txt");
  {
    StdConsole console;
    console.write("Iter    1 SSR:");
    console.error("first error\n");
    console.write(" rest of the line\n");
    console.error("second error\n");
    console.write("last line\n");
  }  // what the console still holds goes out as it ends
  streams.restore();
  EXPECT_EQ(read_file(dir.path() / "screen.txt"), "Iter    1 SSR:first error" + kEol + " rest of the line" + kEol +
                                                      "second error" + kEol + "last line" + kEol);
}

TEST(StdConsole, PromptIsShownBeforeTheAnswerIsRead) {
  TempDir dir;
  TypedInput typed(dir.path() / "typed.txt", "1\r\n  two words \nlast without line end");
  std::string shown_at_first_read;
  std::optional<std::string> first, second, third, ended;
  {
    CapturedStreams streams(dir.path() / "screen.txt");
    StdConsole console;
    console.write("Select a file number: ");
    first = console.read_line();
    shown_at_first_read = streams.so_far();
    console.write("Data file name: ");
    second = console.read_line();
    third = console.read_line();
    ended = console.read_line();
  }
  EXPECT_EQ(shown_at_first_read, "Select a file number: ");
  EXPECT_EQ(first, "1");
  EXPECT_EQ(second, "  two words ");
  EXPECT_EQ(third, "last without line end");
  EXPECT_EQ(ended, std::nullopt);
}

TEST(StdConsole, PauseShowsWhatWasWrittenAndWaits) {
  TempDir dir;
  CapturedStreams streams(dir.path() / "screen.txt");
  StdConsole console;
  console.write("banner");
  console.pause_seconds(0);
  const std::string shown = streams.so_far();
  const auto start = std::chrono::steady_clock::now();
  console.pause_seconds(1);
  const auto waited = std::chrono::steady_clock::now() - start;
  streams.restore();
  EXPECT_EQ(shown, "banner");
  EXPECT_GE(waited, std::chrono::seconds(1));
}

TEST(StdConsole, CurrentDirectoryIsTheProcesssAndDotWhenItIsGone) {
  StdConsole console;
  EXPECT_EQ(console.current_directory(), fs::current_path());
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps a folder that is some process's current folder";
#else
  const fs::path before = fs::current_path();
  {
    TempDir dir;
    const fs::path gone = dir.path() / "gone";
    fs::create_directory(gone);
    fs::current_path(gone);
    fs::remove(gone);
    EXPECT_EQ(console.current_directory(), fs::path("."));
    fs::current_path(before);
  }
#endif
}

}  // namespace
}  // namespace orvelant::testing
