// Hostile data files and console input: each run must end through one of the
// program's defined paths (the end prompt, the reader's or the sort's stop,
// ended input or an unreadable value), never in a crash or a hang.

#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "console/data_file.hpp"
#include "io/console.hpp"
#include "io/run_stop.hpp"
#include "io/screen.hpp"
#include "io/text_helpers.hpp"
#include "record/run_record.hpp"
#include "support/test_support.hpp"

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr int kEndPrompt = 0;
constexpr int kStopped = 1;
constexpr int kInputEnded = 2;

// Types the name at the file-name prompt, confirms the model and answers the
// end prompt; a run sent back to the selection loop then meets ended input.
RunResult fit_named(const TempDir& dir, const std::string& name) {
  return run_dialogue(dir.path(), {"0", name, "y", ""});
}

bool ends_at_end_prompt(const RunResult& r) {
  const std::string tail = "Press <enter> to quit: ";
  return r.out.size() >= tail.size() && r.out.compare(r.out.size() - tail.size(), tail.size(), tail) == 0;
}

std::string garbage(std::size_t n, std::uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

struct HostileFile {
  const char* what;
  std::string content;
  int status;
  const char* key;  // in the screen for the end prompt, in the error stream otherwise
};

// Names the case instead of dumping megabytes of content.
void PrintTo(const HostileFile& c, std::ostream* os) { *os << c.what; }

class HostileDataFile : public ::testing::TestWithParam<HostileFile> {};

TEST_P(HostileDataFile, EndsThroughADefinedPath) {
  const HostileFile& c = GetParam();
  TempDir dir;
  dir.write("hostile.dat", c.content);
  RunResult r = fit_named(dir, "hostile.dat");
  EXPECT_EQ(r.status, c.status) << r.err;
  if (c.status == kEndPrompt) {
    EXPECT_TRUE(ends_at_end_prompt(r));
    EXPECT_NE(r.out.find(c.key), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_NE(r.err.find(c.key), std::string::npos) << r.err;
  }
}

// A case's description as a test name.
std::string case_name(const char* what) {
  std::string name;
  for (const char* p = what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

std::string long_line(std::size_t n, char c) { return std::string(n, c); }

INSTANTIATE_TEST_SUITE_P(
    Files, HostileDataFile,
    ::testing::Values(
        HostileFile{"binary garbage", garbage(4096, 7), kInputEnded, "Bad integer number in item 1 of list input"},
        HostileFile{"garbage after a sound header", kModel1Head + garbage(4096, 11), kInputEnded,
                    "Bad real number in item 1 of list input"},
        // Lines of several megabytes that the reader reaches are refused
        // (ReaderDialogue.RefusedFilesListTheFilesAgain); one it never reaches is not.
        HostileFile{"free text of several megabytes after the rows",
                    kModel1Head + kModel1Rows + "\n" + long_line(5 << 20, '#') + "\n", kEndPrompt, "R-squared"},
        HostileFile{"NUL bytes in a comment", "1 !\0\0\n0.1, 200\t!\0\n0.001, 1\n1, 10000\n"s + kModel1Rows, kEndPrompt,
                    "R-squared"},
        HostileFile{"a NUL byte inside a value", "1\n0.1, 200\0\n0.001, 1\n1, 10000\n"s + kModel1Rows, kInputEnded,
                    "Bad real number in item 2 of list input"},
        HostileFile{"only NUL bytes", std::string(64, '\0'), kInputEnded, "Bad integer number in item 1 of list input"},
        HostileFile{"1e999 and -0 in the estimates", "1\n-0, 1e999\n0.001, 1\n1, 10000\n" + kModel1Rows, kEndPrompt,
                    "Press <enter> to quit: "},
        HostileFile{"1e999 and -0 in the bounds", "1\n0.1, 200\n-0, -1e999\n1e999, 1D999\n" + kModel1Rows, kEndPrompt,
                    "Infinity"},
        HostileFile{"1e999, -1e999 and -0 in the rows",
                    kModel1Head + "-0 76\n0.06 1e999\n0.11 -1e999\n1e-999 159\n0.56 -0\n1.10 207\n", kEndPrompt,
                    "Press <enter> to quit: "},
        HostileFile{"lower bounds above the upper bounds", "1\n0.1, 200\n1, 10000\n0.001, 1\n" + kModel1Rows,
                    kEndPrompt, "R-squared"},
        HostileFile{"estimates outside the bounds", "1\n50, -3\n0.001, 1\n1, 10000\n" + kModel1Rows, kEndPrompt,
                    "R-squared"},
        // P1/X1 is infinite or NaN at X1 = 0 and a negative base meets a
        // fractional exponent at X1 < 0: the model gives NaN.
        HostileFile{"NaN from the Hill model",
                    "2\n0.5, 100, -2.5\n-1, 1, -3\n1, 1000, -0.5\n0 5\n-1 40\n-0 60\n0.5 80\n2 90\n", kEndPrompt,
                    "Press <enter> to quit: "},
        HostileFile{"four counted lines", kModel1Head, kStopped, "dsort3: n must be positive."},
        HostileFile{"three counted lines", "1\n0.1, 200\n0.001, 1\n", kStopped, "dsort3: n must be positive."},
        HostileFile{"two counted lines", "1\n0.1, 200\n", kStopped, "dsort3: n must be positive."},
        HostileFile{"three counted lines and a blank one",
                    "1\n-0, 1e999\n1e99999\n\n-0, 1e999\n1e99999\n0.11 -1e999D999\n-0 76\n", kStopped,
                    "dsort3: n must be positive."}),
    [](const ::testing::TestParamInfo<HostileFile>& info) { return case_name(info.param.what); });

TEST(HostileDataFile, AMillionRowsAreCountedAndRefusedAfterTheConfirmation) {
  std::string content = kModel1Head;
  content.reserve(content.size() + 4 * 1000000);
  for (int i = 0; i < 1000000; ++i) content += "1 2\n";
  TempDir dir;
  dir.write("million.dat", content);

  RunResult r = fit_named(dir, "million.dat");
  EXPECT_EQ(r.status, kEndPrompt) << r.err;
  const auto confirm = r.out.find("Is this correct [Y] or [N] to reselect: ");
  const auto refused = r.out.find("Data file has more than 1004 data rows!");
  ASSERT_NE(confirm, std::string::npos);
  ASSERT_NE(refused, std::string::npos);
  EXPECT_LT(confirm, refused);
  EXPECT_TRUE(ends_at_end_prompt(r));
  EXPECT_EQ(r.out.find("R-squared"), std::string::npos);

  // The reader counts every row but keeps its buffers at their fixed size.
  MemoryConsole console(dir.path(), {});
  Screen out(console);
  RunRecord rec;
  rec.pinit.assign(kParamBuffer, 0.0);
  rec.pboundlo_in.assign(kParamBuffer, 0.0);
  rec.pboundhi_in.assign(kParamBuffer, 0.0);
  for (auto* buf : {&rec.x1buf, &rec.x2buf, &rec.x3buf, &rec.ybuf}) buf->assign(kMaxRows, 0.0);
  data_import(out, dir.path(), pad_to("million.dat", kFileNameLength), rec, kMaxModelNumber);
  EXPECT_EQ(rec.ndata, 1000000);
  for (auto* buf : {&rec.x1buf, &rec.x2buf, &rec.x3buf, &rec.ybuf}) EXPECT_EQ(buf->size(), kMaxRows);
  EXPECT_EQ(rec.x1buf[kMaxRows - 1], 1.0);
  EXPECT_EQ(rec.ybuf[kMaxRows - 1], 2.0);
}

TEST(HostileDataFile, ABadValuePastTheBuffersStillEndsTheRun) {
  std::string content = kModel1Head;
  for (int i = 0; i < 2000; ++i) content += "1 2\n";
  content += "1 two\n";
  TempDir dir;
  dir.write("late.dat", content);
  RunResult r = fit_named(dir, "late.dat");
  EXPECT_EQ(r.status, kInputEnded);
  EXPECT_NE(r.err.find("line 2005: Bad real number in item 2 of list input"), std::string::npos) << r.err;
}

// Names the file selection lets through but the reader cannot read: the
// reader reports them and the run goes back to the selection loop.
TEST(HostileDataFile, ADirectoryNamedLikeADataFileGoesBackToTheSelection) {
  TempDir dir;
  fs::create_directory(dir.path() / "folder.dat");
  RunResult r = run_dialogue(dir.path(), {"0", "folder.dat"});
  EXPECT_EQ(r.status, kInputEnded);
  EXPECT_NE(r.out.find("FILE_COLUMN_COUNT - Fatal error #5!"), std::string::npos);
  EXPECT_NE(r.out.find("Data file model number error! Enter [1...6] in line 1 of data file"), std::string::npos);
  // Not listed: the listing holds data files only.
  EXPECT_NE(r.out.find("List of numbered directory data files *.dat: 0 found"), std::string::npos);
  EXPECT_EQ(r.err, "Console input ended at the file number prompt.\n");
}

// Ways a data file can be there and still not be read, each one that a
// root process meets too (CI runs as root, and root reads past permission
// bits). A way this system cannot set up skips with the reason.
struct UnreadableWay {
  const char* what;
  // Makes the file `name` of `dir` unreadable; returns why it cannot, or ""
  // when done. What keeps it so for the run goes into `hold`.
  std::string (*make)(const TempDir& dir, const std::string& name, std::shared_ptr<void>& hold);
};

void PrintTo(const UnreadableWay& c, std::ostream* os) { *os << c.what; }

#if defined(_WIN32)
// Windows refuses a second open while a handle without sharing is open.
std::string held_without_sharing(const TempDir& dir, const std::string& name, std::shared_ptr<void>& hold) {
  dir.write(name, kModel1Head + kModel1Rows);
  HANDLE h = ::CreateFileW((dir.path() / name).wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "the file could not be held open";
  hold = std::shared_ptr<void>(h, ::CloseHandle);
  return "";
}

const UnreadableWay kUnreadableWays[] = {{"an open refused while another handle holds the file", held_without_sharing}};
#elif defined(__linux__)
// The kernel refuses to open a write-only sysfs attribute for reading,
// whatever the user's rights.
std::string link_to_write_only_attribute(const TempDir& dir, const std::string& name, std::shared_ptr<void>&) {
  for (const char* target : {"/sys/bus/cpu/uevent", "/sys/bus/platform/uevent", "/sys/bus/cpu/drivers_probe"}) {
    const int fd = ::open(target, O_RDONLY);
    if (fd >= 0) {
      ::close(fd);
      continue;
    }
    if (errno != EACCES) continue;
    fs::create_symlink(target, dir.path() / name);
    return "";
  }
  return "no write-only sysfs attribute refuses to open here";
}

// The process's own memory opens, but a read at offset 0 (an address that is
// never mapped) fails with EIO.
std::string link_to_own_memory(const TempDir& dir, const std::string& name, std::shared_ptr<void>&) {
  const char* target = "/proc/self/mem";
  const int fd = ::open(target, O_RDONLY);
  if (fd < 0) return "/proc/self/mem does not open here";
  char byte = 0;
  const bool read_fails = ::read(fd, &byte, 1) < 0;
  ::close(fd);
  if (!read_fails) return "/proc/self/mem reads at offset 0 here";
  fs::create_symlink(target, dir.path() / name);
  return "";
}

const UnreadableWay kUnreadableWays[] = {{"an open refused to every user", link_to_write_only_attribute},
                                         {"a read that fails after the open", link_to_own_memory}};
#endif

#if defined(_WIN32) || defined(__linux__)
class UnreadableDataFile : public ::testing::TestWithParam<UnreadableWay> {};

// The selection lets the name through; the reader cannot read the file, says
// so and the run goes back to the selection loop.
TEST_P(UnreadableDataFile, GoesBackToTheSelection) {
  TempDir dir;
  std::shared_ptr<void> hold;
  const std::string why_not = GetParam().make(dir, "locked.dat", hold);
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  RunResult r = run_dialogue(dir.path(), {"0", "locked.dat"});
  EXPECT_EQ(r.status, kInputEnded);
  EXPECT_NE(r.out.find("FILE_COLUMN_COUNT - Fatal error #5!"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Could not open the input file \"locked.dat\" on unit       20"), std::string::npos);
  EXPECT_NE(r.out.find("Data file model number error! Enter [1...6] in line 1 of data file"), std::string::npos);
  EXPECT_EQ(r.out.find("You selected to fit model"), std::string::npos);
  EXPECT_EQ(r.err, "Console input ended at the file number prompt.\n");
}

INSTANTIATE_TEST_SUITE_P(Ways, UnreadableDataFile, ::testing::ValuesIn(kUnreadableWays),
                         [](const ::testing::TestParamInfo<UnreadableWay>& info) {
                           return case_name(info.param.what);
                         });
#endif

TEST(HostileDataFile, AListingFileThatIsAFolderStopsTheRun) {
  TempDir dir;
  fs::create_directory(dir.path() / "DirContents.txt");
  RunResult r = run_dialogue(dir.path(), {"0", "X", ""});
  EXPECT_EQ(r.status, kInputEnded);
  EXPECT_NE(r.err.find("DirContents.txt"), std::string::npos) << r.err;
}

// No file name holds a NUL byte: a typed name with one names no file, even
// when the part before it names one.
TEST(HostileConsoleInput, ANameWithANulByteNamesNoFile) {
  TempDir dir;
  dir.write("mm.dat", kModel1Head + kModel1Rows);
  for (const std::string& typed : {"mm.dat\0junk"s, "\0"s, "mm\0"s}) {
    RunResult r = run_dialogue(dir.path(), {"0", typed, "y", "0", "X", ""});
    EXPECT_EQ(r.status, kEndPrompt) << r.err;
    EXPECT_NE(r.out.find("No data file was found. Try again."), std::string::npos);
    EXPECT_EQ(r.out.find("DATA FILE PATH"), std::string::npos) << r.out;
  }
}

struct EndedInput {
  const char* prompt;
  std::vector<std::string> typed;
  const char* message;
};

void PrintTo(const EndedInput& c, std::ostream* os) { *os << c.prompt; }

class EndedConsoleInput : public ::testing::TestWithParam<EndedInput> {};

TEST_P(EndedConsoleInput, StopsWithTheInputStatus) {
  TempDir dir;
  dir.write("mm.dat", kModel1Head + kModel1Rows);
  RunResult r = run_dialogue(dir.path(), GetParam().typed);
  EXPECT_EQ(r.status, kInputEnded);
  EXPECT_EQ(r.err, std::string(GetParam().message) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    EveryPrompt, EndedConsoleInput,
    ::testing::Values(EndedInput{"number", {}, "Console input ended at the file number prompt."},
                      EndedInput{"number_again", {"abc"}, "Console input ended at the file number prompt."},
                      EndedInput{"name", {"1"}, "Console input ended at the file name prompt."},
                      EndedInput{"data_help", {"1", "?"}, "Console input ended at the help screen."},
                      EndedInput{"model_help", {"1", "??"}, "Console input ended at the help screen."},
                      EndedInput{"notice", {"1", "LICENSE"}, "Console input ended at the help screen."},
                      EndedInput{"confirmation", {"1", ""}, "Console input ended at the confirmation prompt."},
                      EndedInput{"after_reselect", {"1", "", "n"}, "Console input ended at the file number prompt."},
                      EndedInput{"end", {"1", "", "y"}, "Console input ended at the end prompt."},
                      EndedInput{"end_after_quit", {"0", "X"}, "Console input ended at the end prompt."}),
    [](const ::testing::TestParamInfo<EndedInput>& info) { return std::string(info.param.prompt); });

}  // namespace
}  // namespace orvelant::testing
