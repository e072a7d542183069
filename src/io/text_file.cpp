#include "io/text_file.hpp"

#include <array>
#include <fstream>
#include <system_error>

namespace orvelant {

std::optional<std::vector<std::string>> read_text_lines(const std::filesystem::path& path) {
  std::error_code ec;
  // Directories, devices and pipes are not data files; reading them could fail or never end.
  if (!std::filesystem::is_regular_file(path, ec) || ec) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Through istream::read, which turns a failed read (EIO and the like) into
  // badbit; reading the buffer directly lets the exception escape the run.
  std::string bytes;
  std::array<char, 1 << 16> chunk;
  while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
    bytes.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return std::nullopt;

  return split_text_lines(bytes);
}

std::vector<std::string> split_text_lines(std::string_view bytes) {
  std::vector<std::string> lines;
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
