#pragma once
// A text file read whole, as lines. LF and CRLF line ends read alike.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvelant {

// The lines of a text; a CR right before an LF belongs to the line end, a
// UTF-8 byte-order mark at its start to no line.
std::vector<std::string> split_text_lines(std::string_view bytes);

// nullopt when the path names no regular file or it cannot be read.
std::optional<std::vector<std::string>> read_text_lines(const std::filesystem::path& path);

}  // namespace orvelant
