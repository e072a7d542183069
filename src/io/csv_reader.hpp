#pragma once
// Delimited text (RFC 4180) read one record at a time from a byte source:
// quoted fields, doubled quotes, line ends inside quotes, CRLF, LF or CR
// line ends and a UTF-8 byte-order mark. Nothing is held but the record
// being read and one block of bytes.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace orvelant {

struct CsvLimits {
  std::size_t field = std::size_t{1} << 16;   // characters of one field
  std::size_t record = std::size_t{1} << 20;  // characters of one record, delimiters and quotes included
  std::size_t fields = std::size_t{1} << 14;  // fields of one record
};

enum class CsvStatus { Record, End, Error };

class CsvReader {
 public:
  // Fills the buffer with up to size bytes and returns how many; 0 at the end.
  using Source = std::function<std::size_t(char* buffer, std::size_t size)>;

  explicit CsvReader(Source source, CsvLimits limits = {});

  // The delimiter the first record uses most outside quotes: tab, then
  // semicolon, then comma on a tie; a comma when it holds none. Reads ahead
  // without consuming; call before the first next().
  char detect_delimiter();
  void set_delimiter(char delimiter) { delimiter_ = delimiter; }
  char delimiter() const { return delimiter_; }

  // The next record's fields. A line holding nothing is a record of one
  // empty field. On Error, error() says what and line() where.
  CsvStatus next(std::vector<std::string>& fields);

  // The 1-based line on which the last record read (or the failing field) began.
  long line() const { return record_line_; }
  const std::string& error() const { return error_; }

 private:
  int peek();
  int get();
  bool fill();
  bool take_line_end(int c);
  CsvStatus fail(long line, std::string message);

  Source source_;
  CsvLimits limits_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool ended_ = false;
  bool started_ = false;
  char delimiter_ = ',';
  long line_ = 1;
  long record_line_ = 0;
  std::string error_;
};

// A source over bytes that outlive the reader.
CsvReader::Source text_source(std::string_view text);
// A source over a stream that outlives the reader (opened in binary mode for files).
CsvReader::Source stream_source(std::istream& in);

// The same from an open C stream; its read errors are left in it.
CsvReader::Source file_source(std::FILE* in);

}  // namespace orvelant
