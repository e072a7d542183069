#include "io/directory_listing.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "io/platform.hpp"
#include "io/text_helpers.hpp"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#endif

namespace orvelant {
namespace {

// The folder's data file names with their keys, and the name's kept or not.
struct Gathered {
  NameList names;
  NameList folded;  // each name's key, made once rather than per comparison
  std::string key;  // the key being made, its room kept from name to name
};

// A name of the folder's regular files taken into the listing, or counted
// when a line end keeps it out.
void gather(std::string_view name, Gathered& g, FolderScan& scan) {
  if (name.size() < 4) return;
  std::string& key = g.key;
  lowercase_into(name, key);
  if (std::string_view(key).substr(key.size() - 4) != ".dat") return;
  // A name with a line end cannot stand on one line of the listing (a
  // plain loop: find_first_of looks each byte up in the set by memchr).
  if (std::any_of(name.begin(), name.end(), [](char c) { return c == '\r' || c == '\n'; })) {
    ++scan.names_with_line_ends;
    return;
  }
  g.names.push_back(name);
  g.folded.push_back(key);
}

// The first eight bytes of a key as one number in their order (bytes
// unsigned, a short key padded with zeros), so that most comparisons of a
// sort are of two numbers.
std::uint64_t key_prefix(std::string_view key) {
  std::uint64_t p = 0;
  for (std::size_t k = 0; k < 8; ++k) p = (p << 8) | (k < key.size() ? static_cast<unsigned char>(key[k]) : 0u);
  return p;
}

#ifndef _WIN32
// Whether the entry is a regular file: the type comes with the name, and
// only a link, or an entry of a type the file system does not say, is
// looked up.
bool regular_entry(int dir, const char* name, unsigned char type) {
  if (type == DT_REG) return true;
  if (type != DT_LNK && type != DT_UNKNOWN) return false;
  struct stat st {};
  return ::fstatat(dir, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

#ifdef __linux__
// The folder read by the system's own calls, many entries a call: a large
// folder costs no path object and no status call per file.
void read_folder(const std::filesystem::path& dir, Gathered& g, FolderScan& scan) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    scan.error = std::generic_category().message(errno);
    return;
  }
  constexpr std::size_t kEntries = std::size_t{256} << 10;
  const auto buffer = std::make_unique_for_overwrite<char[]>(kEntries);
  for (;;) {
    const ssize_t got = ::getdents64(fd, buffer.get(), kEntries);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      scan.error = std::generic_category().message(errno);
      break;
    }
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buffer.get() + at);
      at += e->d_reclen;
      if (regular_entry(fd, e->d_name, e->d_type)) gather(e->d_name, g, scan);
    }
  }
  ::close(fd);
}
#else
void read_folder(const std::filesystem::path& dir, Gathered& g, FolderScan& scan) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    scan.error = std::generic_category().message(errno);
    return;
  }
  for (;;) {
    errno = 0;
    const struct dirent* e = ::readdir(d);
    if (!e) {
      if (errno != 0) scan.error = std::generic_category().message(errno);
      break;
    }
    if (regular_entry(::dirfd(d), e->d_name, e->d_type)) gather(e->d_name, g, scan);
  }
  ::closedir(d);
}
#endif
#else
void read_folder(const std::filesystem::path& dir, Gathered& g, FolderScan& scan) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) {
    scan.error = ec.message();
    return;
  }
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) {
      scan.error = ec.message();
      break;
    }
    std::error_code fec;
    if (!it->is_regular_file(fec) || fec) continue;
    // A name that no printable bytes can open is no use in the listing.
    const std::optional<std::string> text = platform::file_name_text(it->path().filename());
    if (text) gather(*text, g, scan);
  }
}
#endif

}  // namespace

FolderScan scan_data_files(const std::filesystem::path& dir) {
  FolderScan scan;
  Gathered g;
  read_folder(dir, g, scan);
  const NameList& names = g.names;
  const NameList& folded = g.folded;
  struct Entry {
    std::uint64_t prefix;
    std::uint32_t index;
  };
  std::vector<Entry> order(names.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = {key_prefix(folded[i]), static_cast<std::uint32_t>(i)};
  std::sort(order.begin(), order.end(), [&](const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const std::string_view fa = folded[a.index], fb = folded[b.index];
    return fa != fb ? fa < fb : names[a.index] < names[b.index];
  });
  // The keys go before the sorted copy is made: at most two lists are held at once.
  const std::size_t bytes = names.bytes();
  g.folded = NameList();
  scan.names.reserve_more(order.size(), bytes);
  for (const Entry& e : order) scan.names.push_back(names[e.index]);
  return scan;
}

NameList data_file_names(const std::filesystem::path& dir) { return scan_data_files(dir).names; }

std::vector<std::string> list_data_files(const std::filesystem::path& dir) {
  const NameList names = data_file_names(dir);
  std::vector<std::string> out;
  out.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) out.emplace_back(names[i]);
  return out;
}

bool write_listing_file(const std::filesystem::path& dir) {
  std::string text;
  const NameList names = data_file_names(dir);
  for (std::size_t i = 0; i < names.size(); ++i) (text += names[i]) += '\n';
  return platform::write_own_file(dir / kListingFile, text);
}

}  // namespace orvelant
