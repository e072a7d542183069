#pragma once
// A text file read whole, as lines. LF and CRLF line ends read alike.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvelant {

// nullopt when the path names no regular file or it cannot be read.
std::optional<std::vector<std::string>> read_text_lines(const std::filesystem::path& path);

}  // namespace orvelant
