#pragma once
// The few things that differ between Windows and the POSIX systems we build on.

#include <filesystem>
#include <string>

namespace orvelant::platform {

// The separator the reader appends to the directory path.
char path_separator();

// The directory as the user's system writes it (backslashes on Windows).
std::string native_directory_text(const std::filesystem::path& dir);

// Address width of this build in bits.
int address_bits();

// Standard streams in the mode the console expects.
void prepare_standard_streams();

}  // namespace orvelant::platform
