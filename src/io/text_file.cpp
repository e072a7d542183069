/*
 * Turns a path into the bytes or lines of a regular file, or into a worded reason why that cannot
 * be done. A whole-file read passes through the type check, then the open, then a loop that fills
 * one growing buffer; splitting into lines comes after that. Failures travel back as values, with
 * running out of memory flagged apart from the wording. Separately, a stream can be cut into
 * entries piece by piece, without holding all of it at once.
 */
#include "io/text_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <system_error>

#include "io/line_source.hpp"
#include "io/platform.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace orvelant {

namespace {

namespace fs = std::filesystem;

std::string kind_of(const fs::file_status& st) {
  switch (st.type()) {
    case fs::file_type::directory: return "a folder";
    case fs::file_type::fifo: return "a pipe";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    default: return "";
  }
}

FileBytes refused(std::string why) { return {std::nullopt, std::move(why)}; }

}  // namespace

FileBytes read_file_bytes(const fs::path& path) { return read_file_bytes(path, 0); }

RegularFileCheck check_regular_file(const fs::path& path) {
#ifndef _WIN32
  // The size comes with the type from the one call.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int err = errno;
    if (err == ENOENT) return {"the file does not exist"};
    return {"cannot be opened: " + std::generic_category().message(err), err == ENOMEM};
  }
  if (S_ISREG(info.st_mode)) return {{}, false, static_cast<std::uintmax_t>(info.st_size)};
#endif
  // On POSIX systems this point is reached only for something that exists but is not a regular
  // file, so the second query serves to name its kind.
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) {
    return {ec && ec != std::errc::no_such_file_or_directory ? "cannot be opened: " + ec.message()
                                                             : "the file does not exist",
            ec == std::errc::not_enough_memory};
  }
  if (!fs::is_regular_file(st)) {
    const std::string kind = kind_of(st);
    return {kind.empty() ? "it is not a regular file" : "it is not a regular file but " + kind};
  }
  return {};
}

std::string open_failure(int err) {
  return "cannot be opened: " + (err ? std::generic_category().message(err) : std::string("the system refused it"));
}

OpenedFile open_regular_file(const fs::path& path) {
  // The type is checked before the open because opening a pipe for reading can wait until a writer
  // appears. An empty reason means the check passed.
  RegularFileCheck check = check_regular_file(path);
  if (!check.why.empty()) return {nullptr, std::move(check.why), check.short_of_memory};
  // Cleared so that an open that fails without setting errno is not reported with an older error;
  // open_failure words 0 as a refusal by the system.
  errno = 0;
  platform::File in = platform::open_file(path, "rb");
  if (!in) {
    const int err = errno;
    return {nullptr, open_failure(err), err == ENOMEM};
  }
  return {std::move(in), {}};
}

FileBytes read_file_bytes(const fs::path& path, std::size_t longest_line) {
  const OpenedFile opened = open_regular_file(path);
  if (!opened.file) return refused(opened.why);
  std::FILE* in = opened.file.get();
  // In large pieces straight into the text: a character at a time costs
  // more than the rest of the reading. The size is a first guess; the file
  // is read to its end whatever it holds by then.
  // With a line limit the guess is at most a few lines' worth: a sparse
  // file's size is no guide to what it holds.
  std::error_code ec;
  std::uintmax_t expected = fs::file_size(path, ec);
  if (longest_line > 0) expected = std::min<std::uintmax_t>(expected, 4 * std::uintmax_t{longest_line});
  // The extra byte spares a resize at the end: a 10-byte file gets 11, the first read takes 10 and
  // the second asks for 1 and gets 0. Without a size the buffer starts empty and grows in the
  // loop.
  std::string bytes(ec ? 0 : static_cast<std::size_t>(expected) + 1, '\0');
  std::size_t had = 0;
  std::size_t line_start = 0;  // where the line being read began
  int line = 1;
  for (;;) {
    // A full buffer must grow first: a read of 0 bytes returns 0 and would pass for the end of the
    // file.
    if (had == bytes.size()) bytes.resize(bytes.size() + (1 << 16));
    const std::size_t got = std::fread(bytes.data() + had, 1, bytes.size() - had, in);
    if (longest_line > 0) {
      for (std::size_t i = had; i < had + got; ++i) {
        if (bytes[i] != '\n') continue;
        // The line end is not counted, so with a limit of 5 "abcde" passes and "abcdef" stops the
        // read. The result then carries the 1-based line number and no reason.
        if (i - line_start > longest_line) return {std::nullopt, {}, line};
        line_start = i + 1;
        ++line;
      }
      // The unfinished line is measured too, so a file without line ends stops here instead of
      // filling memory.
      if (had + got - line_start > longest_line) return {std::nullopt, {}, line};
    }
    had += got;
    if (got == 0) break;
  }
  // fread gives 0 at the end and on an error alike; after an error the part already read is
  // dropped.
  if (std::ferror(in)) return refused("cannot be read");
  bytes.resize(had);
  return {std::move(bytes), {}};
}

// The view given to take points into a buffer that is reused, so it holds only during the call.
// Empty entries between two end characters are handed over as well.
EntriesRead read_entries(std::istream& in, char end, std::size_t longest,
                         const std::function<void(std::string_view entry, bool ended)>& take) {
  EntriesRead read;
  std::vector<char> piece(std::size_t{1} << 16);
  std::string entry;  // the part of an entry that began in an earlier piece
  int number = 1;
  for (;;) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    // A short last piece sets the stream's fail state but is still counted by gcount; the next
    // read then yields 0 and ends the loop.
    const auto got = static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0));
    if (got == 0) break;
    const char* p = piece.data();
    const char* stop = p + got;
    while (p < stop) {
      const auto* at = static_cast<const char*>(std::memchr(p, end, static_cast<std::size_t>(stop - p)));
      const auto n = static_cast<std::size_t>((at ? at : stop) - p);
      // Tested before appending, so the carried part never outgrows the limit: with longest 4, a
      // carried "abc" and 2 more characters make 5 and stop at this entry's number.
      if (entry.size() + n > longest) {
        read.long_entry = number;
        return read;
      }
      if (!at) {
        entry.append(p, n);
        break;
      }
      if (entry.empty()) {
        take(std::string_view(p, n), true);
      } else {
        entry.append(p, n);
        take(entry, true);
        entry.clear();
      }
      ++number;
      p = at + 1;
    }
  }
  // Only bad() tells of a real failure, since fail() is also set at an ordinary end. Entries
  // already handed over stay so; the carried part is not.
  if (in.bad()) {
    read.failed = true;
    return read;
  }
  if (!entry.empty()) take(entry, false);
  return read;
}

std::optional<std::vector<std::string>> read_text_lines(const fs::path& path) {
  FileBytes read = read_file_bytes(path);
  if (!read.bytes) return std::nullopt;
  return split_text_lines(*read.bytes);
}

std::vector<std::string> split_text_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  TextLines text(bytes);
  while (const std::string* line = text.next()) lines.push_back(*line);
  return lines;
}

}  // namespace orvelant
