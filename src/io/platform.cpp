#include "io/platform.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#endif

namespace orvelant::platform {

#ifdef _WIN32
namespace {

// std::filesystem makes a path of narrow text by the C runtime's multibyte
// conversion, but its string() writes UTF-8. Text going the other way takes
// the C runtime's conversion too, so that a printed name opens its file.
std::optional<std::string> narrow_text(const std::wstring& wide) {
  std::string out;
  std::mbstate_t state{};
  char bytes[MB_LEN_MAX];
  for (wchar_t c : wide) {
    const std::size_t n = std::wcrtomb(bytes, c, &state);
    if (n == static_cast<std::size_t>(-1)) return std::nullopt;
    out.append(bytes, n);
  }
  if (std::filesystem::path(out).native() != wide) return std::nullopt;
  return out;
}

// The 8.3 name of a folder, where the file system keeps one: plain ASCII.
std::optional<std::string> short_directory_text(const std::wstring& wide) {
  const DWORD size = GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring shortened(size, L'\0');
  const DWORD written = GetShortPathNameW(wide.c_str(), shortened.data(), size);
  if (written == 0 || written >= size) return std::nullopt;
  shortened.resize(written);
  return narrow_text(shortened);
}

}  // namespace
#endif

char path_separator() {
#ifdef _WIN32
  return '\\';
#else
  return '/';
#endif
}

std::string native_directory_text(const std::filesystem::path& dir) {
#ifdef _WIN32
  const std::wstring wide = std::filesystem::path(dir).make_preferred().native();
  if (auto text = narrow_text(wide)) return *text;
  if (auto text = short_directory_text(wide)) return *text;
  return dir.string();  // names no file; the reader then says so
#else
  return dir.string();
#endif
}

std::optional<std::string> file_name_text(const std::filesystem::path& name) {
#ifdef _WIN32
  return narrow_text(name.native());
#else
  return name.string();
#endif
}

File open_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  // The wide name reaches every file; the mode is plain ASCII.
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return File(_wfopen(path.c_str(), wide_mode.c_str()));
#else
  return File(std::fopen(path.c_str(), mode));
#endif
}

int address_bits() { return static_cast<int>(sizeof(void*) * 8); }

void prepare_standard_streams() {
#ifdef _WIN32
  // Text mode: the platform's own CRLF line ends on output, and CRLF read as
  // one line end.
  _setmode(_fileno(stdout), _O_TEXT);
  _setmode(_fileno(stderr), _O_TEXT);
  _setmode(_fileno(stdin), _O_TEXT);
#endif
}

}  // namespace orvelant::platform
