#include <csignal>

#include "console/run_flow.hpp"
#include "io/console.hpp"
#include "io/platform.hpp"

int main() {
  orvelant::platform::hold_closed_standard_descriptors();
#ifdef SIGXFSZ
  // Past a file size limit a write then fails with its reason, which the run
  // reports, instead of the signal ending the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  orvelant::StdConsole console;
  const int status = orvelant::run(console);
  return console.finish(status);
}
