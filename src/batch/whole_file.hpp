#pragma once
// A result file that appears whole or not at all. A regular file (or none)
// is written to a temporary file in the folder of the file it names and
// then renamed into place; on Linux that temporary file has no name until
// then, so not even SIGKILL leaves it behind. A link is followed to the file
// it names; a device, a pipe or a terminal is written directly.

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace orvelant::batch {

// The temporary file: unnamed where the system offers it, else named.
enum class TempKind { Best, Named };

// The output buffer of an open file descriptor; remembers the first failed
// write's errno.
class DescriptorBuffer final : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd);
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  bool drain();
  int fd_;
  int error_ = 0;
  char buffer_[1 << 16];
};

class WholeFile {
 public:
  // new_mode: the permission bits a file made new gets, when known already
  // (new_file_mode()); else they are read when it is made.
  explicit WholeFile(std::filesystem::path target, TempKind kind = TempKind::Best,
                     std::optional<unsigned> new_mode = std::nullopt)
      : target_(std::move(target)), kind_(kind), new_mode_(new_mode) {}
  // A file never committed leaves nothing behind.
  ~WholeFile();
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // The reason when the file cannot be started.
  std::optional<std::string> open();
  std::ostream& stream() { return stream_; }
  // Puts the written file in place; the reason when it cannot.
  std::optional<std::string> commit();

 private:
  std::optional<std::string> open_direct(const std::filesystem::path& path);
  std::optional<std::string> open_temporary();
  std::optional<std::string> finish_writing();

  std::filesystem::path target_;
  TempKind kind_;
  std::optional<unsigned> new_mode_;
  std::filesystem::path final_;  // the file the target names, links followed
  std::filesystem::path temp_;   // the temporary file's name, when it has one
  int fd_ = -1;
  bool direct_ = false;
  bool committed_ = false;
  int slot_ = -1;      // its place in the table of names the signal handler removes
  unsigned mode_ = 0;  // permission bits the file takes at the end
  std::unique_ptr<DescriptorBuffer> buffer_;
  std::ostream stream_{nullptr};
};

// The permission bits a new file of this process gets: 0666 less its file
// mask. The mask stays as it is for the whole run: read once, before files
// are written side by side, and passed on.
unsigned new_file_mode();

// The bytes as a whole file at path; the reason when they cannot be. Where
// no entry has the name yet, the file gets it directly once written.
std::optional<std::string> write_whole_file(const std::filesystem::path& path, std::string_view bytes,
                                            std::optional<unsigned> new_mode = std::nullopt);

// Removes the temporary files of unfinished whole files when the program is
// interrupted (SIGINT, SIGTERM, SIGHUP), then ends it by the same signal.
void remove_temporary_files_on_signals();

}  // namespace orvelant::batch
