// The delimited-text reader: RFC 4180 records, line ends, the byte-order
// mark, the delimiter from the header line, the limits, and reading a
// source a byte at a time giving what reading it whole gives.

#include "io/csv_reader.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace orvelant::testing {
namespace {

using Records = std::vector<std::vector<std::string>>;

// The outcome of draining one reader. The entry lines[i] is the line on which records[i] begins.
// If the text ends normally, error stays empty and error_line stays 0.
struct Read {
  Records records;
  std::vector<long> lines;
  std::string error;
  long error_line = 0;
};

// Calls next until it reports End or Error. Records read before an error are kept. The reader
// comes in by reference, so a delimiter set or detected beforehand stays in force.
Read read_all(CsvReader& reader) {
  Read r;
  std::vector<std::string> fields;
  while (true) {
    const CsvStatus s = reader.next(fields);
    if (s == CsvStatus::End) break;
    if (s == CsvStatus::Error) {
      r.error = reader.error();
      r.error_line = reader.line();
      break;
    }
    r.records.push_back(fields);
    r.lines.push_back(reader.line());
  }
  return r;
}

// Sets the delimiter by hand, so these reads do not depend on detection.
Read read_text(const std::string& text, char delimiter = ',', CsvLimits limits = {}) {
  CsvReader reader(text_source(text), limits);
  reader.set_delimiter(delimiter);
  return read_all(reader);
}

TEST(CsvReader, ReadsRecordsByTheRules) {
  struct Case {
    std::string text;
    Records records;
  };
  // An empty line counts as a record with one empty field, while an empty text has no records. A
  // final line end adds no further record.
  const std::vector<Case> cases{
      {"a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
      {"a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
      {"a,b\r1,2", {{"a", "b"}, {"1", "2"}}},  // lone CRs and no final line end
      {"\"a,b\",c\n", {{"a,b", "c"}}},
      {"\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}},
      {"\"two\nlines\",x\n", {{"two\nlines", "x"}}},
      {"\"two\r\nlines\",x\r\n", {{"two\r\nlines", "x"}}},
      {"a,,\n", {{"a", "", ""}}},
      {",\n", {{"", ""}}},
      {"\n\na\n", {{""}, {""}, {"a"}}},
      {"\"\",\"\"\n", {{"", ""}}},
      {"5\"x,y\n", {{"5\"x", "y"}}},  // a quote inside an unquoted field is kept
      {"\xEF\xBB\xBF" "a,b\n", {{"a", "b"}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_text(c.text).records, c.records) << c.text;
}

TEST(CsvReader, RecordsNameTheLineTheyBeginOn) {
  const Read r = read_text("h\n\"a\nb\"\nc\r\n\r\nd");
  EXPECT_EQ(r.lines, (std::vector<long>{1, 2, 4, 5, 6}));
}

TEST(CsvReader, RefusesBrokenQuotesAndOverlongTextNamingTheLine) {
  struct Case {
    std::string text;
    long line;
    std::string error;
  };
  CsvLimits small;
  small.field = 8;
  small.record = 20;
  small.fields = 4;
  const std::vector<Case> cases{
      {"a\n\"op\nen", 2, "a quoted field is not closed before the end of the text"},
      {"a\n\"x\"y,z\n", 2, "a quoted field is followed by text before the next delimiter"},
      {"a\nb\n123456789\n", 3, "a field is longer than 8 characters"},
      {"a\n\"123456789\"\n", 2, "a field is longer than 8 characters"},
      {"a\n1234567,1234567,1234567\n", 2, "the record is longer than 20 characters"},
      {"a\n1,2,3,4,5\n", 2, "the record has more than 4 fields"},
  };
  for (const Case& c : cases) {
    const Read r = read_text(c.text, ',', small);
    EXPECT_EQ(r.error, c.error) << c.text;
    EXPECT_EQ(r.error_line, c.line) << c.text;
  }
}

TEST(CsvReader, FindsTheDelimiterTheHeaderLineUsesMost) {
  struct Case {
    std::string text;
    char delimiter;
  };
  // The comma in 1,5 must not count, as it stands below the header line. In a;b,c;d,e both
  // delimiters occur twice, so the semicolon wins the tie.
  const std::vector<Case> cases{
      {"s,v\n1;2\n", ','},
      {"s;v;plate\n1,5;2\n", ';'},
      {"s\tv\n", '\t'},
      {"\"a;b\",c\n", ','},         // a delimiter inside quotes does not count
      {"conc (uM)\n", ','},         // none at all: one column
      {"a,b;c\td\n", '\t'},         // a tie goes to tab, then semicolon
      {"a;b,c;d,e\n", ';'},
      {"\xEF\xBB\xBF" "s;v\n", ';'},
  };
  for (const Case& c : cases) {
    CsvReader reader(text_source(c.text));
    EXPECT_EQ(reader.detect_delimiter(), c.delimiter) << c.text;
  }
  // Detection reads ahead without consuming.
  CsvReader reader(text_source("s;v\n1;2\n"));
  // No set_delimiter follows, so the detected semicolon must also be the one that next splits at.
  reader.detect_delimiter();
  EXPECT_EQ(read_all(reader).records, (Records{{"s", "v"}, {"1", "2"}}));
}

TEST(CsvReader, AByteAtATimeReadsAsTheWholeText) {
  std::string text = "\xEF\xBB\xBF" "s;\"v\n(x)\";g\r\n";
  // For k = 2 the row is 2;"14"";x";a, whose middle field reads 14";x, with both a doubled quote
  // and a delimiter inside the quotes.
  for (int k = 0; k < 3000; ++k) text += std::to_string(k) + ";\"" + std::to_string(k * 7) + "\"\";x\";a\r\n";
  const Read whole = read_text(text, ';');
  std::istringstream in(text);
  std::size_t at = 0;
  // Returning 0 marks the end of the text. Single bytes split the byte-order mark, each CRLF and
  // each doubled quote across calls.
  CsvReader trickle([&](char* buffer, std::size_t) -> std::size_t {
    if (at >= text.size()) return 0;
    buffer[0] = text[at++];
    return 1;
  });
  EXPECT_EQ(trickle.detect_delimiter(), ';');
  const Read bytes = read_all(trickle);
  EXPECT_EQ(bytes.records, whole.records);
  EXPECT_EQ(bytes.lines, whole.lines);
  CsvReader stream(stream_source(in));
  stream.set_delimiter(';');
  EXPECT_EQ(read_all(stream).records, whole.records);
  // One header and 3000 rows; a wrong count stops the test before the indexing below.
  ASSERT_EQ(whole.records.size(), 3001u);
  EXPECT_EQ(whole.records[0][1], "v\n(x)");
  EXPECT_EQ(whole.lines[1], 3);
}

}  // namespace
}  // namespace orvelant::testing
