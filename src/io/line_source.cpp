#include "io/line_source.hpp"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "io/text_file.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace orvelant {

namespace {
constexpr std::size_t kPiece = std::size_t{1} << 16;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}  // namespace

TextLines::TextLines(std::string_view text) : text_(text) {
  if (text_.starts_with(kByteOrderMark)) start_ = at_ = kByteOrderMark.size();
}

const std::string* TextLines::next() {
  if (at_ >= text_.size()) return nullptr;
  const std::size_t end = text_.find('\n', at_);
  const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
  std::size_t len = stop - at_;
  if (end != std::string_view::npos && len > 0 && text_[stop - 1] == '\r') --len;
  line_.assign(text_.substr(at_, len));
  at_ = end == std::string_view::npos ? text_.size() : end + 1;
  return &line_;
}

FileLines::FileLines(const std::filesystem::path& path, std::size_t longest_line) : longest_line_(longest_line) {
#ifdef _WIN32
  OpenedFile opened = open_regular_file(path);
  file_ = std::move(opened.file);
  why_ = std::move(opened.why);
  short_of_memory_ = opened.short_of_memory;
#else
  RegularFileCheck check = check_regular_file(path);
  if (!check.why.empty()) {
    why_ = std::move(check.why);
    short_of_memory_ = check.short_of_memory;
    return;
  }
  size_ = check.size;
  errno = 0;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) {
    const int err = errno;
    why_ = open_failure(err);
    short_of_memory_ = err == ENOMEM;
  }
#endif
}

FileLines::~FileLines() {
#ifndef _WIN32
  if (fd_ >= 0) ::close(fd_);
#endif
}

bool FileLines::is_open() const {
#ifdef _WIN32
  return file_ != nullptr;
#else
  return fd_ >= 0;
#endif
}

std::size_t FileLines::read_piece(std::size_t n) {
#ifdef _WIN32
  const std::size_t got = std::fread(buffer_.get(), 1, n, file_.get());
  if (std::ferror(file_.get())) failed_ = true;
  return failed_ ? 0 : got;
#else
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.get(), n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    failed_ = true;
    return 0;
  }
#endif
}

bool FileLines::fill() {
  if (!is_open() || whole_) return false;
  // Not cleared first: the read fills what is read of it. A file whose
  // size is known is read whole into a buffer one byte longer (the byte
  // shows it did not grow): a small file costs a small buffer, not a piece.
  std::size_t piece = kPiece;
#ifndef _WIN32
  if (at_start_ && size_ < kPiece) piece = static_cast<std::size_t>(size_) + 1;
#endif
  if (piece > room_) {
    buffer_ = std::make_unique_for_overwrite<char[]>(piece);
    room_ = piece;
  }
  pos_ = 0;
  end_ = read_piece(piece);
  any_bytes_ = any_bytes_ || end_ > 0;
  if (at_start_) {
    at_start_ = false;
    if (std::string_view(buffer_.get(), end_).starts_with(kByteOrderMark)) pos_ = kByteOrderMark.size();
    top_ = pos_;
    // The whole file in one piece: a scan from the top again needs no
    // reading, nor does the end.
#ifdef _WIN32
    whole_ = !failed_ && end_ < kPiece && std::feof(file_.get());
#else
    whole_ = !failed_ && end_ < piece && end_ == size_;
#endif
  }
  return pos_ < end_;
}

const std::string* FileLines::next() {
  if (long_line_ > 0 || failed_) return nullptr;
  line_.clear();
  for (;;) {
    if (pos_ == end_ && !fill()) break;
    const char* start = buffer_.get() + pos_;
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
    const std::size_t n = lf ? static_cast<std::size_t>(lf - start) : end_ - pos_;
    // Counted as the whole-file reader counts: the bytes before the LF.
    if (longest_line_ > 0 && line_.size() + n > longest_line_) {
      long_line_ = number_ + 1;
      return nullptr;
    }
    line_.append(start, n);
    pos_ += n;
    if (lf) {
      ++pos_;
      if (!line_.empty() && line_.back() == '\r') line_.pop_back();
      ++number_;
      return &line_;
    }
  }
  // The last line may end without an LF; then a CR at its end is its own.
  if (failed_ || line_.empty()) return nullptr;
  ++number_;
  return &line_;
}

void FileLines::rewind() {
  if (!is_open()) return;
  number_ = 0;
  if (whole_) {
    pos_ = top_;
    return;
  }
  if (at_start_) return;  // nothing read yet: at the top already
#ifdef _WIN32
  std::rewind(file_.get());
#else
  if (::lseek(fd_, 0, SEEK_SET) != 0) failed_ = true;
#endif
  pos_ = end_ = 0;
  at_start_ = true;
}

}  // namespace orvelant
