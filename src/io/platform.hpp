#pragma once
// The few things that differ between Windows and the POSIX systems we build on.

#include <filesystem>
#include <optional>
#include <string>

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

// Address width of this build in bits.
int address_bits();

// Standard streams in the mode the console expects.
void prepare_standard_streams();

}  // namespace orvelant::platform
