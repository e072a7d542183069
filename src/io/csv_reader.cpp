/*
 * Splits delimited text into records through a one-byte lookahead over a refillable buffer. next()
 * pulls bytes with get() and peek(), which call fill() for another block when the unread part runs
 * out, while detect_delimiter() scans the same buffer without moving past the text. An error
 * sticks, so later calls to next() return it again. The functions at the end adapt text, C++
 * streams and C files to the source the reader draws from.
 */
#include "io/csv_reader.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace orvelant {
namespace {

// Bytes asked of the source at a time.
constexpr std::size_t kBlock = 1 << 16;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

CsvReader::CsvReader(Source source, CsvLimits limits) : source_(std::move(source)), limits_(limits) {}

bool CsvReader::fill() {
  if (ended_) return false;
  // Unread bytes move to the front and pos_ returns to 0, so offsets from pos_ survive a refill
  // but absolute positions do not.
  buffer_.erase(0, pos_);
  pos_ = 0;
  const std::size_t had = buffer_.size();
  buffer_.resize(had + kBlock);
  const std::size_t got = source_(buffer_.data() + had, kBlock);
  buffer_.resize(had + std::min(got, kBlock));
  // After a read of 0 the source is not asked again.
  if (got == 0) ended_ = true;
  return got > 0;
}

int CsvReader::peek() {
  if (!started_) {
    started_ = true;
    // A source may deliver fewer than three bytes at a time, so this reads until the mark can be
    // compared or the input ends.
    while (buffer_.size() - pos_ < kByteOrderMark.size() && fill()) {
    }
    if (std::string_view(buffer_).substr(pos_).starts_with(kByteOrderMark)) pos_ += kByteOrderMark.size();
  }
  if (pos_ >= buffer_.size() && !fill()) return -1;
  // Going through unsigned char makes byte 0xFF 255 rather than -1, which means the end.
  return static_cast<unsigned char>(buffer_[pos_]);
}

int CsvReader::get() {
  const int c = peek();
  if (c >= 0) ++pos_;
  return c;
}

// After a CR or LF just taken: a CR's LF belongs to the same line end.
bool CsvReader::take_line_end(int c) {
  if (c == '\r' && peek() == '\n') get();
  ++line_;
  return true;
}

CsvStatus CsvReader::fail(long line, std::string message) {
  record_line_ = line;
  error_ = std::move(message);
  // Dropping the buffer and marking the end stops further reading; the non-empty error_ is what
  // makes next() repeat the failure.
  ended_ = true;
  buffer_.clear();
  pos_ = 0;
  return CsvStatus::Error;
}

char CsvReader::detect_delimiter() {
  // Skips a byte-order mark first, so that the scan starts at the text itself.
  peek();
  // Counts of tab, semicolon and comma in the first record, outside quotes.
  std::array<std::size_t, 3> counts{};
  bool quoted = false;
  for (std::size_t k = 0; k < limits_.record; ++k) {
    // fill() moves the unread bytes to the front, so pos_ + k stays the same byte.
    if (pos_ + k >= buffer_.size() && !fill()) break;
    const char c = buffer_[pos_ + k];
    if (c == '"') {
      // A doubled quote flips this twice and so leaves the state as it was.
      quoted = !quoted;
    } else if (!quoted && (c == '\n' || c == '\r')) {
      break;
    } else if (!quoted) {
      if (c == '\t') ++counts[0];
      if (c == ';') ++counts[1];
      if (c == ',') ++counts[2];
    }
  }
  constexpr std::array<char, 3> kDelimiters{'\t', ';', ','};
  // Starting at the comma makes it the answer when all counts are 0. With 3 tabs and 3 commas, the
  // tie goes to the lower index, the tab.
  std::size_t best = 2;
  for (std::size_t d = 0; d < 3; ++d) {
    if (counts[d] > counts[best] || (counts[d] == counts[best] && counts[d] > 0 && d < best)) best = d;
  }
  delimiter_ = kDelimiters[best];
  return delimiter_;
}

CsvStatus CsvReader::next(std::vector<std::string>& fields) {
  fields.clear();
  if (!error_.empty()) return CsvStatus::Error;
  // The end is tested only before a record starts, so a line end after the last record adds no
  // empty one.
  if (peek() < 0) return CsvStatus::End;
  record_line_ = line_;
  std::size_t record_size = 0;
  std::string field;
  while (true) {
    field.clear();
    const long field_line = line_;
    int c = get();
    if (c == '"') {
      ++record_size;
      while (true) {
        c = get();
        if (c < 0) return fail(field_line, "a quoted field is not closed before the end of the text");
        ++record_size;
        if (c == '"') {
          // Two quotes in a row put one into the field: "a""b" reads as a"b. A single one closes
          // it.
          if (peek() != '"') break;
          get();
          ++record_size;
        } else if (c == '\r' || c == '\n') {
          // A line end inside quotes is the field's own, as written.
          if (c == '\r' && peek() == '\n') {
            get();
            field += '\r';
            c = '\n';
          }
          // Lines inside quotes count too, so the next record's line number stays right while
          // record_line_ keeps this record's first line.
          ++line_;
        }
        if (field.size() >= limits_.field) {
          return fail(field_line, "a field is longer than " + std::to_string(limits_.field) + " characters");
        }
        if (record_size > limits_.record) {
          return fail(record_line_, "the record is longer than " + std::to_string(limits_.record) + " characters");
        }
        field += static_cast<char>(c);
      }
      c = get();
      if (c >= 0 && c != delimiter_ && c != '\r' && c != '\n') {
        return fail(field_line, "a quoted field is followed by text before the next delimiter");
      }
    } else {
      // A quote that is not the field's first character is ordinary text here.
      while (c >= 0 && c != delimiter_ && c != '\r' && c != '\n') {
        if (field.size() >= limits_.field) {
          return fail(field_line, "a field is longer than " + std::to_string(limits_.field) + " characters");
        }
        if (++record_size > limits_.record) {
          return fail(record_line_, "the record is longer than " + std::to_string(limits_.record) + " characters");
        }
        field += static_cast<char>(c);
        c = get();
      }
    }
    if (fields.size() >= limits_.fields) {
      return fail(record_line_, "the record has more than " + std::to_string(limits_.fields) + " fields");
    }
    fields.push_back(field);
    // A delimiter promises another field, even at the end of input: "a," gives a and an empty
    // field.
    if (c == delimiter_) {
      if (++record_size > limits_.record) {
        return fail(record_line_, "the record is longer than " + std::to_string(limits_.record) + " characters");
      }
      continue;
    }
    // At the end of input c is -1: no line is counted, but the fields read still form a record.
    if (c == '\r' || c == '\n') take_line_end(c);
    return CsvStatus::Record;
  }
}

CsvReader::Source text_source(std::string_view text) {
  // The lambda carries its own position, so each call continues where the last one stopped and
  // returns 0 once the text is used up.
  return [text, at = std::size_t{0}](char* buffer, std::size_t size) mutable {
    const std::size_t n = std::min(size, text.size() - at);
    std::copy_n(text.data() + at, n, buffer);
    at += n;
    return n;
  };
}

CsvReader::Source stream_source(std::istream& in) {
  return [&in](char* buffer, std::size_t size) -> std::size_t {
    if (!in) return 0;
    in.read(buffer, static_cast<std::streamsize>(size));
    // A short last block sets the stream's failure state, yet its bytes are still counted here;
    // the next call returns 0.
    return static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0));
  };
}

CsvReader::Source file_source(std::FILE* in) {
  return [in](char* buffer, std::size_t size) -> std::size_t { return std::fread(buffer, 1, size, in); };
}

}  // namespace orvelant
