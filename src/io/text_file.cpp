#include "io/text_file.hpp"

#include <fstream>
#include <system_error>

namespace orvelant {

std::optional<std::vector<std::string>> read_text_lines(const std::filesystem::path& path) {
  std::error_code ec;
  // Directories, devices and pipes are not data files; reading them could fail or never end.
  if (!std::filesystem::is_regular_file(path, ec) || ec) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // In large pieces straight into the text: a character at a time costs
  // more than the rest of the reading.
  constexpr std::size_t kPiece = 1 << 16;
  std::string bytes;
  for (;;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + kPiece);
    in.read(bytes.data() + had, static_cast<std::streamsize>(kPiece));
    bytes.resize(had + static_cast<std::size_t>(in.gcount()));
    if (!in) break;
  }
  if (in.bad()) return std::nullopt;

  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    std::size_t stop = end == std::string::npos ? bytes.size() : end;
    std::size_t len = stop - start;
    if (end != std::string::npos && len > 0 && bytes[stop - 1] == '\r') --len;
    lines.emplace_back(bytes, start, len);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace orvelant
