#pragma once
// One run of the program, from the platform check to the end prompt.

#include "io/console.hpp"

namespace orvelant {

// Returns the exit status.
int run(Console& console);

}  // namespace orvelant
