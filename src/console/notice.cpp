/*
 * Writes fixed notice lines to the screen, one record each, so that a change to the header's
 * constants reaches every caller of these two functions.
 */
#include "console/notice.hpp"

#include "io/screen.hpp"

namespace orvelant {

void notice::write_head(Screen& out) {
  out.free({notice::kRule});
  out.free({notice::kTitle});
  out.free({notice::kCopyright});
}

void notice::write_disclaimer(Screen& out) {
  for (auto line : notice::kDisclaimer) out.free({line});
  out.free({notice::kRule});
  out.free();
  out.free({notice::kQuestions});
  out.free({notice::kHelp});
  out.free({notice::kLicenceHelp});
}

}  // namespace orvelant
