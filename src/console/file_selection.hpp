#pragma once
// One pass of choosing a data file: the numbered listing, the number prompt
// and the file-name prompt with its keywords.

#include <string>
#include <string_view>

#include "io/screen.hpp"

namespace orvelant {

enum class Selection { ExistingFile, Quit, StartAgain };

// filename (200 characters) receives the chosen name on ExistingFile.
Selection select_data_file(Screen& out, std::string& filename);

// The listing and the number prompt: the chosen name, or "X" for 0.
void dir(Screen& out, std::string& filename);

// Writes the prompt, reads a line; a blank line keeps result, any other line
// replaces it (leading blanks moved to its end, result's length kept).
void getstr(Screen& out, std::string_view prompt, std::string& result);

}  // namespace orvelant
