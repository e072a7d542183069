#include "console/platform.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <cstdio>
#endif

namespace orvelant::platform {

char path_separator() {
#ifdef _WIN32
  return '\\';
#else
  return '/';
#endif
}

std::string native_directory_text(const std::filesystem::path& dir) {
#ifdef _WIN32
  return dir.string();  // std::filesystem renders Windows paths with backslashes
#else
  return dir.string();
#endif
}

int address_bits() { return static_cast<int>(sizeof(void*) * 8); }

void prepare_standard_streams() {
#ifdef _WIN32
  // Text mode: the platform's own CRLF line ends on output.
  _setmode(_fileno(stdout), _O_TEXT);
  _setmode(_fileno(stdin), _O_TEXT);
#endif
}

}  // namespace orvelant::platform
