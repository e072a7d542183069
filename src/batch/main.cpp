#include <iostream>
#include <string>
#include <vector>

#include "batch/batch_run.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // The same bytes on every system: no CRLF translation of results or data.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  const bool tty = _isatty(_fileno(stderr)) != 0;
#else
  const bool tty = isatty(STDERR_FILENO) != 0;
#endif
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return orvelant::batch::batch_main(args, {std::cin, std::cout, std::cerr, tty});
}
