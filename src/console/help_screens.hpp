#pragma once
// The notice, data file help and model help screens of the file-name prompt.

#include <string_view>

#include "io/screen.hpp"

namespace orvelant {

// Notice screen for "LICENSE" or a blank name; nothing otherwise.
void help1(Screen& out, std::string_view name);

// Model help for "??", data file help for "?"; nothing otherwise.
void help2(Screen& out, std::string_view name);

}  // namespace orvelant
