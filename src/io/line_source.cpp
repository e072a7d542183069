#include "io/line_source.hpp"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "io/text_file.hpp"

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
  OpenedFile opened = open_regular_file(path);
  file_ = std::move(opened.file);
  why_ = std::move(opened.why);
  short_of_memory_ = opened.short_of_memory;
}

bool FileLines::fill() {
  if (!file_ || whole_) return false;
  // Not cleared first: fread fills what is read of it.
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kPiece);
  pos_ = 0;
  end_ = std::fread(buffer_.get(), 1, kPiece, file_.get());
  any_bytes_ = any_bytes_ || end_ > 0;
  if (std::ferror(file_.get())) {
    failed_ = true;
    end_ = 0;
  }
  if (at_start_) {
    at_start_ = false;
    if (std::string_view(buffer_.get(), end_).starts_with(kByteOrderMark)) pos_ = kByteOrderMark.size();
    top_ = pos_;
    // The whole file in one piece: a scan from the top again needs no reading.
    whole_ = !failed_ && end_ < kPiece && std::feof(file_.get());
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
  if (!file_) return;
  number_ = 0;
  if (whole_) {
    pos_ = top_;
    return;
  }
  if (at_start_) return;  // nothing read yet: at the top already
  std::rewind(file_.get());
  pos_ = end_ = 0;
  at_start_ = true;
}

}  // namespace orvelant
