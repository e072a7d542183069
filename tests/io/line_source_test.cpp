// A file read a line at a time gives the lines the whole-file reader gives,
// and stops at the first line longer than its limit.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "io/line_source.hpp"
#include "io/text_file.hpp"
#include "support/test_support.hpp"

namespace orvelant::testing {
namespace {

std::vector<std::string> all_lines(LineSource& source) {
  std::vector<std::string> lines;
  while (const std::string* line = source.next()) lines.push_back(*line);
  return lines;
}

TEST(FileLines, GivesTheLinesOfTheWholeFileReaderAndFromTheTopAgain) {
  const std::string piece(70000, 'a');  // longer than one piece of reading
  const std::string texts[] = {"",
                               "\n",
                               "a",
                               "a\nb",
                               "a\nb\n",
                               "a\r\nb\r\n",
                               "a\r",
                               "a\r\r\nb",
                               "\n\n\n",
                               "\xEF\xBB\xBF",
                               "\xEF\xBB\xBF\n1\n",
                               "x\xEF\xBB\xBF\n",
                               std::string("nul\0byte\n", 9),
                               std::string(65535, 'b') + "\n",  // one piece exactly
                               piece + "\r\n" + piece + piece + "\n" + piece};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    TempDir dir;
    dir.write("t.dat", text);
    FileLines lines(dir.path() / "t.dat", kLongestLine);
    ASSERT_TRUE(lines.is_open());
    const std::vector<std::string> expected = split_text_lines(text);
    EXPECT_EQ(all_lines(lines), expected);
    lines.rewind();
    EXPECT_EQ(all_lines(lines), expected);
    // From the top again after a scan that stopped at its first line.
    lines.rewind();
    lines.next();
    lines.rewind();
    EXPECT_EQ(all_lines(lines), expected);
    EXPECT_EQ(lines.long_line(), 0);
    EXPECT_FALSE(lines.failed());
  }
}

#ifndef _WIN32
// A file is sized when it is opened; one that grows or shrinks before it is
// read is still read to its end, around the size of a piece of reading.
TEST(FileLines, ReadsToTheEndOfAFileThatChangedSinceItWasOpened) {
  const struct {
    std::size_t before, after;
  } cases[] = {{0, 5}, {3, 4}, {10, 4000}, {4000, 10}, {65535, 65537}, {65534, 65536}, {20, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.after));
    TempDir dir;
    dir.write("t.dat", std::string(c.before, 'x'));
    FileLines lines(dir.path() / "t.dat", kLongestLine);
    ASSERT_TRUE(lines.is_open());
    const std::string text = std::string(c.after / 2, 'a') + "\n" + std::string(c.after - c.after / 2, 'b');
    dir.write("t.dat", text.substr(0, c.after));
    const std::vector<std::string> expected = split_text_lines(text.substr(0, c.after));
    EXPECT_EQ(all_lines(lines), expected);
    lines.rewind();
    EXPECT_EQ(all_lines(lines), expected);
    EXPECT_FALSE(lines.failed());
  }
}
#endif

TEST(FileLines, StopsAtTheFirstLineLongerThanTheLimit) {
  struct Case {
    std::string text;
    int long_line;  // 0: every line is read
    int lines_before;
  };
  const Case cases[] = {
      {std::string(100, 'x'), 0, 1},
      {std::string(101, 'x'), 1, 0},
      {"a\n" + std::string(100, 'x') + "\r\nb\n", 2, 1},  // the CR before the LF counts too
      {"a\n" + std::string(99, 'x') + "\r\nb\n", 0, 3},
      {"a\nb\n" + std::string(101, 'x') + "\nc\n", 3, 2},
      {"a\n" + std::string(500, 'x'), 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    TempDir dir;
    dir.write("t.dat", c.text);
    FileLines lines(dir.path() / "t.dat", 100);
    EXPECT_EQ(all_lines(lines).size(), static_cast<std::size_t>(c.lines_before));
    EXPECT_EQ(lines.long_line(), c.long_line);
    // The same line stops it again: what follows it is never handed out.
    lines.rewind();
    if (c.long_line > 0) EXPECT_EQ(lines.next(), nullptr);
  }
}

TEST(FileLines, SaysWhyAFileCannotBeRead) {
  TempDir dir;
  EXPECT_FALSE(FileLines(dir.path() / "none.dat", kLongestLine).is_open());
  EXPECT_EQ(FileLines(dir.path() / "none.dat", kLongestLine).why(), "the file does not exist");
  EXPECT_EQ(FileLines(dir.path(), kLongestLine).why(), "it is not a regular file but a folder");
#ifndef _WIN32
  dir.write("locked.dat", "1\n");
  std::filesystem::permissions(dir.path() / "locked.dat", std::filesystem::perms::none);
  // Root reads it all the same.
  if (::geteuid() != 0) {
    EXPECT_EQ(FileLines(dir.path() / "locked.dat", kLongestLine).why(), "cannot be opened: Permission denied");
  }
  EXPECT_EQ(FileLines(dir.path() / "locked.dat" / "x", kLongestLine).why(), "cannot be opened: Not a directory");
#endif
}

#ifdef __linux__
// A file the system gives a size of 0 and then bytes (procfs) is read to its
// end, and again from the top: the size looked up is no promise.
TEST(FileLines, AFileLongerThanItsSizeIsReadToItsEnd) {
  const std::filesystem::path version = "/proc/version";
  const FileBytes whole = read_file_bytes(version);
  if (!whole.bytes || std::filesystem::file_size(version) != 0) GTEST_SKIP() << "no procfs";
  FileLines lines(version, kLongestLine);
  const std::vector<std::string> expected = split_text_lines(*whole.bytes);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(all_lines(lines), expected);
  lines.rewind();
  EXPECT_EQ(all_lines(lines), expected);
}
#endif

}  // namespace
}  // namespace orvelant::testing
