#include "batch/whole_file.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace orvelant::batch {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
long write_some(int fd, const char* p, std::size_t n) {
  return _write(fd, p, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
}
int close_descriptor(int fd) { return _close(fd); }
int remove_name(const char* path) { return _unlink(path); }
#else
long write_some(int fd, const char* p, std::size_t n) { return static_cast<long>(::write(fd, p, n)); }
int close_descriptor(int fd) { return ::close(fd); }
int remove_name(const char* path) { return ::unlink(path); }
#endif

std::string reason(int err) { return err ? std::generic_category().message(err) : std::string("the system refused it"); }

// The names of the temporary files being written, for the handler of an
// interrupting signal. Plain arrays at namespace scope: a signal handler
// can reach no object of the run, and may call little more than unlink.
constexpr int kSlots = 64;
constexpr std::size_t kNameBytes = 4096;
char temp_names[kSlots][kNameBytes];
volatile std::sig_atomic_t temp_in_use[kSlots];
std::mutex temp_table_mutex;

int remember_temp(const fs::path& path) {
  const std::string name = path.string();
  if (name.size() >= kNameBytes) return -1;
  std::lock_guard lock(temp_table_mutex);
  for (int i = 0; i < kSlots; ++i) {
    if (temp_in_use[i]) continue;
    std::memcpy(temp_names[i], name.c_str(), name.size() + 1);
    // The name is whole before the handler may look at it.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temp_in_use[i] = 1;
    return i;
  }
  return -1;
}

void forget_temp(int slot) {
  if (slot < 0) return;
  std::lock_guard lock(temp_table_mutex);
  temp_in_use[slot] = 0;
}

extern "C" void remove_temps_and_end(int sig) {
  for (int i = 0; i < kSlots; ++i) {
    if (temp_in_use[i]) remove_name(temp_names[i]);
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// ".orvelant-batch-NNNNNN.tmp": short and of one length, so that any name
// the target may have, its temporary file can have too.
fs::path temp_candidate(const fs::path& folder, std::random_device& rd) {
  std::string number = std::to_string(rd() % 1000000u);
  number.insert(0, 6 - number.size(), '0');
  return folder / (".orvelant-batch-" + number + ".tmp");
}

// The file a path names once its links are followed (the path itself when
// it is no link); nullopt for a chain of links without end.
std::optional<fs::path> file_named_by(fs::path p) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return p;
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) return std::nullopt;
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return std::nullopt;
}

#ifndef _WIN32
// The process's file mask, read where the system shows it without a change
// (Linux's status file); otherwise by setting it for a moment.
mode_t read_file_mask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return mask;
}

#endif

#if defined(O_TMPFILE) && !defined(_WIN32)
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const long n = write_some(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The unnamed file of fd under a new name; false when the name cannot be had.
bool link_descriptor(int fd, const fs::path& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
#ifdef AT_EMPTY_PATH
  // Without /proc; this way wants a privilege on older kernels.
  if (errno == ENOENT) return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
#endif
  return false;
}

// An unnamed file, written whole, then given the name, which a link never
// takes from an entry that is there; a regular file there gives way to it
// by a rename, keeping its mode, as the general way would have it. A
// handful of system calls where the general way takes twice as many.
// Nullopt when the general way must do it (a link or something else is
// there, or no unnamed files here); else what happened.
std::optional<std::optional<std::string>> write_unnamed_first(const fs::path& path, std::string_view bytes,
                                                              unsigned new_mode) {
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(new_mode));
  if (fd < 0) return std::nullopt;
  if (!write_all(fd, bytes)) {
    const int err = errno;
    ::close(fd);
    return std::optional<std::string>("could not be written in full: " + reason(err));
  }
  const bool linked = link_descriptor(fd, path);
  const int link_err = linked ? 0 : errno;
  fs::path temp;
  int slot = -1;
  struct stat existing {};
  if (link_err == EEXIST && ::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      ::fchmod(fd, existing.st_mode & 07777) == 0) {
    std::random_device rd;
    for (int attempt = 0; attempt < 16 && temp.empty(); ++attempt) {
      const fs::path candidate = temp_candidate(folder, rd);
      if (link_descriptor(fd, candidate)) {
        temp = candidate;
      } else if (errno != EEXIST) {
        break;
      }
    }
    if (!temp.empty()) slot = remember_temp(temp);
  }
  const int closed = ::close(fd);
  const int close_err = errno;
  if (linked || !temp.empty()) {
    const fs::path& made = linked ? path : temp;
    std::optional<std::string> why;
    if (closed != 0) {
      why = "could not be written in full: " + reason(close_err);
    } else if (!linked && ::rename(temp.c_str(), path.c_str()) != 0) {
      why = "could not be put in place: " + reason(errno);
    }
    // A name made here and now: taking it away again loses nothing.
    if (why) ::unlink(made.c_str());
    forget_temp(slot);
    return why;
  }
  return std::nullopt;
}
#endif

}  // namespace

unsigned new_file_mode() {
#ifdef _WIN32
  return 0666;
#else
  // Read, not set: workers write figures side by side, and a mask set for a
  // moment by one of them would be the mask another's file is made with.
  return 0666 & ~read_file_mask();
#endif
}

DescriptorBuffer::DescriptorBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }

bool DescriptorBuffer::drain() {
  const char* p = pbase();
  std::size_t left = static_cast<std::size_t>(pptr() - pbase());
  while (left > 0 && error_ == 0) {
    const long n = write_some(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  setp(buffer_, buffer_ + sizeof buffer_);
  return error_ == 0;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int DescriptorBuffer::sync() { return drain() ? 0 : -1; }

std::streamsize DescriptorBuffer::xsputn(const char* s, std::streamsize n) {
  std::streamsize done = 0;
  while (done < n) {
    if (pptr() == epptr() && !drain()) return done;
    const std::streamsize room = std::min<std::streamsize>(n - done, epptr() - pptr());
    std::memcpy(pptr(), s + done, static_cast<std::size_t>(room));
    pbump(static_cast<int>(room));
    done += room;
  }
  return done;
}

WholeFile::~WholeFile() {
  if (fd_ >= 0) close_descriptor(fd_);
  if (!committed_ && !direct_ && !temp_.empty()) remove_name(temp_.string().c_str());
  forget_temp(slot_);
}

std::optional<std::string> WholeFile::open() {
  std::error_code ec;
  const fs::file_status st = fs::status(target_, ec);
  if (fs::is_directory(st)) return std::string("is a folder");
  // A device, a pipe or a terminal takes the bytes as they come: renaming
  // a file over it would replace it, and its reader would get nothing.
  if (fs::exists(st) && !fs::is_regular_file(st)) return open_direct(target_);
  const std::optional<fs::path> named = file_named_by(target_);
  if (!named) return std::string("is a link that leads round in a circle");
  final_ = *named;
  return open_temporary();
}

std::optional<std::string> WholeFile::open_direct(const fs::path& path) {
  errno = 0;
#ifdef _WIN32
  fd_ = _wopen(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
#else
  fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
#endif
  if (fd_ < 0) return "cannot be opened: " + reason(errno);
  direct_ = true;
  buffer_ = std::make_unique<DescriptorBuffer>(fd_);
  stream_.rdbuf(buffer_.get());
  return std::nullopt;
}

std::optional<std::string> WholeFile::open_temporary() {
  const fs::path folder = final_.parent_path().empty() ? fs::path(".") : final_.parent_path();
#ifndef _WIN32
  struct stat existing {};
  // The file keeps its permission bits; a new one gets what any new file would.
  const unsigned fresh = new_mode_ ? *new_mode_ : new_file_mode();
  mode_ = ::stat(final_.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : fresh;
#endif
#ifdef O_TMPFILE
  // No name until it is whole: nothing is left behind, whatever ends the run.
  if (kind_ == TempKind::Best) fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#endif
  if (fd_ < 0) {
    // Made here and now, never a file or a link that stood there: readable
    // by the owner alone until it takes the target's mode.
    std::random_device rd;
    int err = 0;
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
      const fs::path candidate = temp_candidate(folder, rd);
#ifdef _WIN32
      fd_ = _wopen(candidate.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
      fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
#endif
      if (fd_ >= 0) {
        temp_ = candidate;
        slot_ = remember_temp(temp_);
        break;
      }
      err = errno;
      if (err != EEXIST) break;
    }
    if (fd_ < 0) return "cannot be created" + (err ? ": " + reason(err) : std::string());
  }
  buffer_ = std::make_unique<DescriptorBuffer>(fd_);
  stream_.rdbuf(buffer_.get());
  return std::nullopt;
}

std::optional<std::string> WholeFile::finish_writing() {
  stream_.flush();
  if (buffer_->error() != 0 || !stream_) return "could not be written in full: " + reason(buffer_->error());
  return std::nullopt;
}

std::optional<std::string> WholeFile::commit() {
  if (auto why = finish_writing()) return why;
  if (direct_) {
    const int closed = close_descriptor(fd_);
    fd_ = -1;
    if (closed != 0) return "could not be written in full: " + reason(errno);
    committed_ = true;
    return std::nullopt;
  }
#ifndef _WIN32
  if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0) return "could not be given its mode: " + reason(errno);
  if (temp_.empty()) {
    // The unnamed file gets a name beside the target, then the target's.
    const fs::path folder = final_.parent_path().empty() ? fs::path(".") : final_.parent_path();
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    std::random_device rd;
    int err = EEXIST;
    for (int attempt = 0; attempt < 16 && temp_.empty() && err == EEXIST; ++attempt) {
      const fs::path candidate = temp_candidate(folder, rd);
#ifdef AT_EMPTY_PATH
      if (::linkat(fd_, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH) == 0) {
        temp_ = candidate;
        break;
      }
#endif
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temp_ = candidate;
        break;
      }
      err = errno;
    }
    if (temp_.empty()) return "could not be put in place: " + reason(err);
    slot_ = remember_temp(temp_);
  }
#endif
  const int closed = close_descriptor(fd_);
  fd_ = -1;
  if (closed != 0) return "could not be written in full: " + reason(errno);
  std::error_code ec;
  fs::rename(temp_, final_, ec);
  if (ec) {
    // Some systems will not rename over an existing file.
    std::error_code rm;
    fs::remove(final_, rm);
    ec.clear();
    fs::rename(temp_, final_, ec);
  }
  if (ec) return "could not be put in place: " + ec.message();
  committed_ = true;
  forget_temp(slot_);
  slot_ = -1;
  return std::nullopt;
}

std::optional<std::string> write_whole_file(const fs::path& path, std::string_view bytes,
                                            std::optional<unsigned> new_mode) {
#if defined(O_TMPFILE) && !defined(_WIN32)
  if (auto done = write_unnamed_first(path, bytes, new_mode ? *new_mode : 0666)) return *done;
#endif
  WholeFile file(path, TempKind::Best, new_mode);
  if (auto why = file.open()) return why;
  file.stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file.commit();
}

void remove_temporary_files_on_signals() {
  for (int sig : {SIGINT, SIGTERM
#ifdef SIGHUP
                  ,
                  SIGHUP
#endif
       }) {
    // A signal the caller ignores (nohup, a background job) stays ignored.
    if (std::signal(sig, remove_temps_and_end) == SIG_IGN) std::signal(sig, SIG_IGN);
  }
}

}  // namespace orvelant::batch
