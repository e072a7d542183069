#pragma once
// The platform check block, the banner and the model list shown at start-up.

#include "io/screen.hpp"

namespace orvelant {

// True when this build runs with 64-bit addresses.
bool platform_check(Screen& out);
void write_banner(Screen& out);
void write_model_list(Screen& out);

}  // namespace orvelant
