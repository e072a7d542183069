#include "io/text_file.hpp"

#include <cstdint>
#include <cstdio>
#include <system_error>

#include "io/platform.hpp"

namespace orvelant {

std::optional<std::vector<std::string>> read_text_lines(const std::filesystem::path& path) {
  std::error_code ec;
  // Directories, devices and pipes are not data files; reading them could fail or never end.
  if (!std::filesystem::is_regular_file(path, ec) || ec) return std::nullopt;
  const platform::File in = platform::open_file(path, "rb");
  if (!in) return std::nullopt;
  // In large pieces straight into the text: a character at a time costs
  // more than the rest of the reading. The size is a first guess; the file
  // is read to its end whatever it holds by then.
  const std::uintmax_t expected = std::filesystem::file_size(path, ec);
  std::string bytes(ec ? 0 : static_cast<std::size_t>(expected) + 1, '\0');
  std::size_t had = 0;
  for (;;) {
    if (had == bytes.size()) bytes.resize(bytes.size() + (1 << 16));
    const std::size_t got = std::fread(bytes.data() + had, 1, bytes.size() - had, in.get());
    had += got;
    if (got == 0) break;
  }
  if (std::ferror(in.get())) return std::nullopt;
  bytes.resize(had);

  return split_text_lines(bytes);
}

std::vector<std::string> split_text_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  // A UTF-8 byte-order mark, as some editors write, is no part of the text.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) bytes.remove_prefix(kByteOrderMark.size());
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    std::size_t stop = end == std::string::npos ? bytes.size() : end;
    std::size_t len = stop - start;
    if (end != std::string::npos && len > 0 && bytes[stop - 1] == '\r') --len;
    lines.emplace_back(bytes.substr(start, len));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace orvelant
