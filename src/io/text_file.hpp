#pragma once
// A text file read whole, as bytes or lines. LF and CRLF line ends read alike.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/platform.hpp"

namespace orvelant {

// The longest line a data file may hold: a longer one is no line of numbers
// (a file of zeros, a binary file), and reading stops there.
inline constexpr std::size_t kLongestLine = std::size_t{1} << 20;

// The lines of a text; a CR right before an LF belongs to the line end, a
// UTF-8 byte-order mark at its start to no line.
std::vector<std::string> split_text_lines(std::string_view bytes);

// A file's bytes, or why they cannot be had, in the words a message about
// the file uses ("the file does not exist", "it is not a regular file but a
// folder", "cannot be opened: ...", "cannot be read").
struct FileBytes {
  std::optional<std::string> bytes;
  std::string why;
  int long_line = 0;  // the line longer than the limit, when that refused it
};

// A regular file opened for reading, or why not (why as in FileBytes).
struct OpenedFile {
  platform::File file;
  std::string why;
  // The system had no memory to open it: the file may open once memory is freed.
  bool short_of_memory = false;
};
OpenedFile open_regular_file(const std::filesystem::path& path);

// What open_regular_file finds before it opens the file, found without
// opening it (opening a device or a pipe could wait or do harm): why not
// and the file's size then.
struct RegularFileCheck {
  std::string why;  // empty for a regular file
  bool short_of_memory = false;
  std::uintmax_t size = 0;  // known on POSIX systems only
};
RegularFileCheck check_regular_file(const std::filesystem::path& path);

// Why a regular file could not be opened, for the system's error number.
std::string open_failure(int err);

// Directories, devices and pipes are refused: reading them could fail or
// never end.
FileBytes read_file_bytes(const std::filesystem::path& path);

// The same, refused at the first line longer than longest_line bytes (then
// why is empty and long_line its number): reading stops there, so a file of
// zeros or a sparse file costs that much, not its size.
FileBytes read_file_bytes(const std::filesystem::path& path, std::size_t longest_line);

// What reading a stream's entries met: the first entry longer than the
// limit (1-based; 0 for none), or a failed read.
struct EntriesRead {
  int long_entry = 0;
  bool failed = false;
};

// Reads the stream to its end in pieces, handing each entry (the bytes
// before an `end` byte, or the last bytes when they lack one) to take with
// whether its end byte followed; stops at the first entry longer than
// longest bytes, so that no more than that is ever held.
EntriesRead read_entries(std::istream& in, char end, std::size_t longest,
                         const std::function<void(std::string_view entry, bool ended)>& take);

// nullopt when the path names no regular file or it cannot be read.
std::optional<std::vector<std::string>> read_text_lines(const std::filesystem::path& path);

}  // namespace orvelant
