#pragma once
// Lines of a text handed out one at a time from the top, as a reader scans
// them: a file is read as a stream, so only the line at hand is held, and
// a scan that stops early reads no further.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/platform.hpp"

namespace orvelant {

class LineSource {
 public:
  virtual ~LineSource() = default;
  // The next line without its line end, valid until the next call; null at
  // the end of the text, and from a line longer than the limit or a failed
  // read on.
  virtual const std::string* next() = 0;
  // Back to the first line.
  virtual void rewind() = 0;
  // The number of the first line found longer than the limit; 0 for none.
  int long_line() const { return long_line_; }
  // A read failed: the text is known only in part.
  bool failed() const { return failed_; }

 protected:
  int long_line_ = 0;
  bool failed_ = false;
};

// Lines already in memory.
class LineList final : public LineSource {
 public:
  LineList() = default;
  explicit LineList(std::span<const std::string> lines) : lines_(lines) {}
  const std::string* next() override { return next_ < lines_.size() ? &lines_[next_++] : nullptr; }
  void rewind() override { next_ = 0; }

 private:
  std::span<const std::string> lines_;
  std::size_t next_ = 0;
};

// The lines of a text in memory, split as they are asked for, by the rules
// of the file reader below.
class TextLines final : public LineSource {
 public:
  explicit TextLines(std::string_view text);
  const std::string* next() override;
  void rewind() override { at_ = start_; }

 private:
  std::string_view text_;
  std::size_t start_ = 0;  // past a byte-order mark
  std::size_t at_ = 0;
  std::string line_;
};

// The lines of a file, read as they are asked for. As the whole-file reader
// has them: a CR right before an LF belongs to the line end, a UTF-8
// byte-order mark at the start to no line.
class FileLines final : public LineSource {
 public:
  // Opens the file; why() says why not, in the words of read_file_bytes.
  FileLines(const std::filesystem::path& path, std::size_t longest_line);
  ~FileLines();
  FileLines(const FileLines&) = delete;
  FileLines& operator=(const FileLines&) = delete;
  bool is_open() const;
  const std::string& why() const { return why_; }
  bool short_of_memory() const { return short_of_memory_; }
  // Not a byte was read from the file: it is empty.
  bool empty() const { return !any_bytes_; }
  const std::string* next() override;
  void rewind() override;

 private:
  bool fill();
  // Up to n bytes of the file into the buffer; failed_ when the read fails.
  std::size_t read_piece(std::size_t n);

#ifdef _WIN32
  platform::File file_;
#else
  // Read by the system's calls: no stream of the C library, whose opening
  // and closing take one lock for every thread of the process, and no
  // status call of its own.
  int fd_ = -1;
  std::uintmax_t size_ = 0;  // when it was looked up
#endif
  std::string why_;
  bool short_of_memory_ = false;
  std::size_t longest_line_;
  std::unique_ptr<char[]> buffer_;
  std::size_t room_ = 0;  // the buffer's size
  std::size_t pos_ = 0, end_ = 0;
  bool at_start_ = true;  // nothing read since the top: a byte-order mark may come
  bool whole_ = false;    // the buffer holds the whole file: nothing is left to read
  std::size_t top_ = 0;   // where the first line begins in it
  bool any_bytes_ = false;
  int number_ = 0;        // lines handed out since the top
  std::string line_;
};

}  // namespace orvelant
