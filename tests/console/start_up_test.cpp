// The platform check that opens every run: on the 64-bit builds it passes,
// shows the width of an address and lets the run go on.

#include "console/start_up.hpp"

#include <gtest/gtest.h>

#include <string>

#include "io/console.hpp"
#include "io/screen.hpp"

namespace orvelant {
namespace {

TEST(PlatformCheck, PassesAndShowsTheAddressWidth) {
  MemoryConsole console(".", {});
  Screen out(console);
  EXPECT_TRUE(platform_check(out));
  const std::string rule(60, '=');
  EXPECT_EQ(console.out(), "\n" + rule +
                               "\n"
                               "  SYSTEM COMPATIBILITY CHECK - PASSED\n" +
                               rule +
                               "\n"
                               "  Detected bit width : 64 bits\n"
                               "  Your system meets the minimum 64-bit Windows requirement.\n" +
                               rule + "\n\n");
}

}  // namespace
}  // namespace orvelant
