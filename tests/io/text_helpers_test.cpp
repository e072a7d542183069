// The fixed-length text helpers of the dialogue.

#include "io/text_helpers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvelant {
namespace {

// Each row feeds one text to five helpers. Positions and lengths are 1-based, so 0 means that
// nothing was found or nothing remains.
TEST(TextHelpers, Table) {
  struct Case {
    std::string text;
    // Leading spaces and tabs leave the front and come back as spaces at the end, so the length
    // holds: "\t\t x.y" gives "x.y" and three spaces. A trailing tab stays a tab.
    std::string adjustl;   // s_adjustl
    // Only spaces are trimmed here, so " \t \t" keeps its full length of 4.
    std::size_t len_trim;  // s_len_trim
    std::size_t dot;       // ch_index(text, '.')
    // Spaces, tabs and line ends are dropped and the text is padded back to its length: seven
    // characters become "abc." and three spaces.
    std::string nospace;   // removesp
    std::string upper;     // uppercase
  };
  const Case table[] = {
      {"", "", 0, 0, "", ""},
      {"   ", "   ", 0, 0, "   ", "   "},
      {" \t \t", "    ", 4, 0, "    ", " \t \t"},
      {"data2.dat  ", "data2.dat  ", 9, 6, "data2.dat  ", "DATA2.DAT  "},
      {"  a.b  ", "a.b    ", 5, 4, "a.b    ", "  A.B  "},
      {"\t\t x.y", "x.y   ", 6, 5, "x.y   ", "\t\t X.Y"},
      {"a b\tc\n.", "a b\tc\n.", 7, 7, "abc.   ", "A B\tC\n."},
      {"x..", "x..", 3, 2, "x..", "X.."},
      {"LICENSE", "LICENSE", 7, 0, "LICENSE", "LICENSE"},
      {"license", "license", 7, 0, "license", "LICENSE"},
      {"Az09_-~{}", "Az09_-~{}", 9, 0, "Az09_-~{}", "AZ09_-~{}"},
      {"a\t", "a\t", 2, 0, "a ", "A\t"},
  };
  for (const Case& c : table) {
    // The checks below do not print the input, so the trace tells which row failed.
    SCOPED_TRACE("text \"" + c.text + "\"");
    EXPECT_EQ(s_adjustl(c.text), c.adjustl);
    EXPECT_EQ(s_len_trim(c.text), c.len_trim);
    EXPECT_EQ(ch_index(c.text, '.'), c.dot);
    EXPECT_EQ(removesp(c.text), c.nospace);
    EXPECT_EQ(uppercase(c.text), c.upper);
  }
}

// Blank runs of every length after the last other character, a tab or a
// NUL counting as another character.
TEST(TextHelpers, LenTrimOverLongBlankPadding) {
  for (std::size_t size = 0; size <= 40; ++size) {
    EXPECT_EQ(s_len_trim(std::string(size, ' ')), 0u) << size;
    for (std::size_t last = 0; last < size; ++last) {
      for (char c : {'x', '\t', '\0'}) {
        std::string text(size, ' ');
        text[last] = c;
        // An earlier character with blanks between shows that the end is what counts: with last =
        // 10, 'y' stands at index 7 and the answer is still 11.
        if (last > 3) text[last - 3] = 'y';
        EXPECT_EQ(s_len_trim(text), last + 1) << size << " " << last;
        EXPECT_EQ(trim_right(text).size(), last + 1);
      }
    }
  }
}

// A blank is found only between other characters: position 2 in "a b  ", but 0 in "ab  ", where
// the blanks are padding.
TEST(TextHelpers, ChIndexLooksOnlyUpToTheLastNonBlank) {
  EXPECT_EQ(ch_index("a b  ", ' '), 2u);
  EXPECT_EQ(ch_index("ab  ", ' '), 0u);
  EXPECT_EQ(ch_index("    ", ' '), 0u);
  EXPECT_EQ(ch_index("?", '?'), 1u);
}

}  // namespace
}  // namespace orvelant

namespace orvelant::testing {
namespace {

TEST(TextHelpers, ControlCharactersShowAsEscapesAndOnlyQuotingCuts) {
  struct Case {
    std::string text, escaped, quoted;
  };
  // The NUL row states its length of 4, because a string made from the bare literal would end
  // before the NUL.
  const Case cases[] = {
      {"plain name.dat", "plain name.dat", "\"plain name.dat\""},
      {"a\nb\r\tc", "a\\nb\\r\\tc", "\"a\\nb\\r\\tc\""},
      {std::string("nul\0", 4) + "\x1f\x7f", "nul\\x00\\x1f\\x7f", "\"nul\\x00\\x1f\\x7f\""},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},  // bytes of UTF-8 stay as they are
      // Only quoting cuts: the line end after 50 characters is past its 40.
      {std::string(50, 'x') + "\n", std::string(50, 'x') + "\\n", "\"" + std::string(40, 'x') + "...\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escaped_text(c.text), c.escaped);
    EXPECT_EQ(quoted_text(c.text), c.quoted);
  }
}

}  // namespace
}  // namespace orvelant::testing
