// The checked reference runs: typed lines, data files and the exact screen.

#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "support/test_support.hpp"

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;

// Replays recorded dialogues and compares the screen, exit status and error stream with the
// recording. A test chooses a folder, and expect_checked_run copies its data files into a
// temporary directory, types the lines of input.txt and compares the results. The start-up test
// needs no recording and builds its expected screen from helpers.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Empty lines are kept, since each is an Enter at a prompt, but the final newline adds none:
  // "1\n\n" gives "1" and "".
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void expect_checked_run(const fs::path& folder) {
  TempDir dir;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // The recorded input and expected files stay out of the program's directory.
    if (entry.path().extension() == ".dat") dir.write(entry.path().filename().string(), read_file(entry.path()));
  }
  RunResult r = run_dialogue(dir.path(), lines_of(read_file(folder / "input.txt")));
  // A recording cannot hold this run's temporary path, so the screen goes through the placeholder
  // helper first.
  EXPECT_EQ(with_dir_placeholder(r.out, dir.path()), read_file(folder / "expected-stdout.txt"));
  EXPECT_EQ(std::to_string(r.status) + "\n", read_file(folder / "expected-exit-status.txt"));
  EXPECT_EQ(r.err, "");
}

class Transcript : public ::testing::TestWithParam<std::string> {};

TEST_P(Transcript, ReproducesTheCheckedRun) {
  const fs::path folder = fs::path(ORVELANT_TRANSCRIPTS_DIR) / GetParam();
  if (!fs::exists(folder)) {
    // CI always has the runs: there a missing folder fails instead of skipping.
    const char* required = std::getenv("ORVELANT_REQUIRE_REFERENCE_RUNS");
    // FAIL returns from the test, so the skip below is not reached; values other than "1" still
    // skip.
    if (required != nullptr && std::string(required) == "1") FAIL() << "reference runs missing: " << folder;
    GTEST_SKIP() << "reference runs not beside the project: " << folder;
  }
  expect_checked_run(folder);
}

// A checked run of a mend, read from where it waits until it joins the others.
TEST(CheckedMend, ErrorAnalysisDoesNotDependOnTheUnits) {
  fs::path folder = fs::path(ORVELANT_MENDS_DIR) / "error-analysis-small-units";
  // The waiting folder wins if both exist. With neither, this test skips whatever
  // ORVELANT_REQUIRE_REFERENCE_RUNS says.
  if (!fs::exists(folder)) folder = fs::path(ORVELANT_TRANSCRIPTS_DIR) / "error-analysis-small-units";
  if (!fs::exists(folder)) GTEST_SKIP() << "checked runs not beside the project: " << folder;
  expect_checked_run(folder);
}

INSTANTIATE_TEST_SUITE_P(ReferenceRuns, Transcript,
                         ::testing::Values("startup-empty-folder", "michaelis-menten-treated", "help-example-model4",
                                           "rejected-step-then-convergence", "lambda-too-large",
                                           "no-sensitive-parameters", "nan-in-jacobian", "error-analysis-abandoned"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(StartUp, EmptyFolderShowsListingPromptAndEndPrompt) {
  TempDir dir;
  // One Enter each for the number, name and end prompts.
  RunResult r = run_dialogue(dir.path(), {"", "", ""});
  EXPECT_EQ(r.out, startup_text() + listing({}) + kNumberPrompt + name_prompt("X") + "\nPress <enter> to quit: ");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.paused_seconds, 5);
  EXPECT_TRUE(fs::exists(dir.path() / "DirContents.txt"));
  EXPECT_EQ(dir.read("DirContents.txt"), "");
}

}  // namespace
}  // namespace orvelant::testing
