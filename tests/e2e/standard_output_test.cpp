// Both programs with a standard output that takes nothing: a full device, a
// closed descriptor, a file size limit. The run must end with one line on
// the error stream giving the system's reason and status 2, never as a
// success.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/test_support.hpp"

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;

// Runs both programs as child processes against each standard output that refuses bytes, then
// checks the signal, the exit status and the exact text on the error stream. all_cases pairs every
// sink with a flag that picks the program, and the test body turns the sink's name into child
// options. The sink's reason becomes the tail of the expected message. A separate test sends a run
// to an ordinary file and expects success, which shows that redirection alone does not cause the
// failure.
struct Sink {
  const char* name;
  const char* reason;  // as the C library words errno's value
};

// The names are also keys: the test body compares them as strings, so a name changed only here
// leaves the child with its default output.
const Sink kSinks[] = {
    {"a full device", "No space left on device"},
    {"a closed descriptor", "Bad file descriptor"},
    {"a file size limit", "File too large"},
};

struct Case {
  bool dialogue;
  Sink sink;
};

void PrintTo(const Case& c, std::ostream* os) { *os << (c.dialogue ? "orvelant" : "orvelant-batch") << " into " << c.sink.name; }

class FailingStandardOutput : public ::testing::TestWithParam<Case> {};

TEST_P(FailingStandardOutput, EndsWithTheSystemsReasonAndStatusTwo) {
#ifdef _WIN32
  GTEST_SKIP() << "no /dev/full and no resource limits there";
#else
  const Case c = GetParam();
  TempDir dir;
  dir.write("hill.dat", read_file(fs::path(ORVELANT_SOURCE_DIR) / "examples" / "hill_model2.dat"));
  ChildOptions options;
  options.dir = dir.path();
  const std::string sink = c.sink.name;
  constexpr long kLimit = 1000;
  if (sink == "a full device") options.stdout_file = "/dev/full";
  if (sink == "a closed descriptor") options.close_stdout = true;
  if (sink == "a file size limit") {
    options.stdout_file = (dir.path() / "out.txt").string();
    options.limits.push_back({RLIMIT_FSIZE, kLimit});
  }
  std::optional<ChildResult> r;
  std::string expected;
  if (c.dialogue) {
    // The listing, no number, Enter at the name prompt (quit), the end prompt:
    // a few kilobytes of screen.
    options.input = "0\n\n\n";
    r = run_child(dialogue_program(), {}, options);
    expected = std::string("Cannot write to standard output: ") + c.sink.reason + "\n";
  } else {
    // The file is named three times to lengthen the output: the size limit case needs more than
    // kLimit bytes, or no write would fail.
    r = run_child(batch_program(), {"-q", "hill.dat", "hill.dat", "hill.dat"}, options);
    expected = std::string("orvelant-batch: standard output could not be written: ") + c.sink.reason + "\n";
  }
  ASSERT_TRUE(r.has_value());
  // Passing RLIMIT_FSIZE raises SIGXFSZ, which by default kills the process, so zero also shows
  // that the child lived on to report the error.
  EXPECT_EQ(r->signal, 0);
  EXPECT_EQ(r->status, 2);
  EXPECT_EQ(r->err, expected);
  // Only the size limit case fills limits and creates out.txt; file_size would throw for the
  // others.
  if (options.limits.size()) EXPECT_LE(fs::file_size(dir.path() / "out.txt"), static_cast<std::uintmax_t>(kLimit));
#endif
}

std::vector<Case> all_cases() {
  std::vector<Case> cases;
  for (bool dialogue : {false, true}) {
    for (const Sink& s : kSinks) cases.push_back({dialogue, s});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, FailingStandardOutput, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = std::string(info.param.dialogue ? "Dialogue_" : "Batch_") +
                                              info.param.sink.name;
                           // GoogleTest names allow no blanks: "Batch_a full device" becomes
                           // "Batch_a_full_device".
                           for (char& ch : name) {
                             if (ch == ' ') ch = '_';
                           }
                           return name;
                         });

TEST(StandardOutput, AWholeRunIntoAFileIsStillASuccess) {
#ifdef _WIN32
  GTEST_SKIP() << "the POSIX child runner";
#else
  TempDir dir;
  dir.write("hill.dat", read_file(fs::path(ORVELANT_SOURCE_DIR) / "examples" / "hill_model2.dat"));
  ChildOptions options;
  options.dir = dir.path();
  options.stdout_file = (dir.path() / "out.txt").string();
  const std::optional<ChildResult> r = run_child(batch_program(), {"-q", "-f", "csv", "hill.dat"}, options);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->status, 0);
  EXPECT_EQ(r->err, "");
  EXPECT_EQ(dir.read("out.txt").substr(0, 11), "file,model,");
#endif
}

}  // namespace
}  // namespace orvelant::testing
