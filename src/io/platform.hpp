#pragma once
// The few things that differ between Windows and the POSIX systems we build on.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvelant::platform {

// The separator the reader appends to the directory path.
char path_separator();

// The directory as the user's system writes it (backslashes on Windows), in
// bytes that name the same folder again when made into a path.
std::string native_directory_text(const std::filesystem::path& dir);

// A file name as the bytes the program prints and opens it by; nullopt when
// no such bytes name the file (on Windows: a character outside the C
// runtime's narrow character set).
std::optional<std::string> file_name_text(const std::filesystem::path& name);

// A C stream of the file at path, closed when the handle goes; null when it
// cannot be opened. Mode as for std::fopen ("rb", "r+b", "wb"). C streams
// rather than file streams: these need the C++ locale, whose setting up
// costs a short run more than all its file reading.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
File open_file(const std::filesystem::path& path, const char* mode);

// Writes bytes as the whole content of the folder's own regular file at
// path, never through a link: an entry that is a link, a file with other
// names too, or a file of another owner is replaced by a fresh regular file
// made without following links; false when that cannot be done or the entry
// is something else (a folder, a pipe, a device).
bool write_own_file(const std::filesystem::path& path, std::string_view bytes);

// Address width of this build in bits.
int address_bits();

// A standard descriptor (0, 1, 2) that was closed at the start is held by
// one that fails every transfer, so that no file the program opens takes
// its number and receives what was meant for the console.
void hold_closed_standard_descriptors();

// Standard streams in the mode the console expects.
void prepare_standard_streams();

}  // namespace orvelant::platform
