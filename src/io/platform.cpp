#include "io/platform.hpp"

#include <algorithm>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <string>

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

// Every byte to the file, in as many writes as it takes.
bool write_all(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD done = 0;
    if (!WriteFile(h, bytes.data(), piece, &done, nullptr) || done == 0) return false;
    bytes.remove_prefix(done);
  }
  return true;
}

}  // namespace
#else
namespace {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A file that only this name reaches and that belongs to the one running.
bool own_regular_file(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid();
}

// A new file at path, never one that is there already, nor through a link.
// When the open fails errno says why; a file that could not be written in
// full is removed again.
bool write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written = write_all(fd, bytes);
  if (::close(fd) == 0 && written) return true;
  ::unlink(path.c_str());
  errno = EIO;
  return false;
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

bool write_own_file(const std::filesystem::path& path, std::string_view bytes) {
#ifdef _WIN32
  const std::wstring wide = path.native();
  // The entry itself, not what a link leads to; a folder does not open so.
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(h, &info) != 0 && GetFileType(h) == FILE_TYPE_DISK;
    if (!known) {
      CloseHandle(h);
      return false;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && info.nNumberOfLinks == 1) {
      // Written over, then cut to length, as below.
      const bool ok = write_all(h, bytes) && SetEndOfFile(h) != 0;
      return CloseHandle(h) != 0 && ok;
    }
    CloseHandle(h);
    // A link or a file with other names: the entry goes, what it shares stays.
    if (DeleteFileW(wide.c_str()) == 0) return false;
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return false;
  }
  h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool written = write_all(h, bytes);
  return CloseHandle(h) != 0 && written;
#else
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT && write_new_file(path, bytes);
  if (own_regular_file(st)) {
    // Written over, then cut to length: on some file systems freeing a
    // file's blocks and taking new ones costs far more than the few bytes.
    // O_NONBLOCK: should a pipe take the entry's place meanwhile, the open
    // must not wait for its reader.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat now {};
    bool ok = ::fstat(fd, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino && own_regular_file(now);
    ok = ok && write_all(fd, bytes) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
    return ::close(fd) == 0 && ok;
  }
  // A pipe or a device could wait for ever or do harm; a folder is no file.
  if (!S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode)) return false;
  // A link, a file with other names or another's file: a fresh file takes
  // the name, and what the old entry led to is not touched.
  const std::filesystem::path folder = path.parent_path();
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::filesystem::path fresh =
        folder / ("." + path.filename().string() + "-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
    if (!write_new_file(fresh, bytes)) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (::rename(fresh.c_str(), path.c_str()) == 0) return true;
    ::unlink(fresh.c_str());
    return false;
  }
  return false;
#endif
}

int address_bits() { return static_cast<int>(sizeof(void*) * 8); }

void hold_closed_standard_descriptors() {
#ifndef _WIN32
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one; opened for the other direction,
    // so a read or write on it fails as on a closed one.
    const int held = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    if (held != fd && held >= 0) ::close(held);
  }
#endif
}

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
