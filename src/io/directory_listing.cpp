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
#include <sys/stat.h>

#include <cerrno>
#endif

namespace orvelant {
namespace {

// The folder's data file names with their keys, and the name's kept or not.
struct Gathered {
  NameList names;
  NameList folded;  // each name's key, made once rather than per comparison
};

// A name of the folder's regular files taken into the listing, or counted
// when a line end keeps it out.
void gather(std::string_view name, Gathered& g, FolderScan& scan) {
  if (name.size() < 4) return;
  std::string key = lowercase(name);
  if (std::string_view(key).substr(key.size() - 4) != ".dat") return;
  // A name with a line end cannot stand on one line of the listing.
  if (name.find_first_of("\r\n") != std::string_view::npos) {
    ++scan.names_with_line_ends;
    return;
  }
  g.names.push_back(name);
  g.folded.push_back(key);
}

#ifndef _WIN32
// The folder read by the system's own calls: the entry's type comes with its
// name, so a large folder costs no path object and no status call per file
// (only a link, or an entry of a type the file system does not say, is
// looked up).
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
    bool regular = e->d_type == DT_REG;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st {};
      regular = ::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) gather(e->d_name, g, scan);
  }
  ::closedir(d);
}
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
  std::vector<std::uint32_t> order(names.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const std::string_view fa = folded[a], fb = folded[b];
    return fa != fb ? fa < fb : names[a] < names[b];
  });
  // The keys go before the sorted copy is made: at most two lists are held at once.
  const std::size_t bytes = names.bytes();
  g.folded = NameList();
  scan.names.reserve_more(order.size(), bytes);
  for (std::uint32_t i : order) scan.names.push_back(names[i]);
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
