#include "io/directory_listing.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <system_error>

#include "io/platform.hpp"

namespace orvelant {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::vector<std::string> list_data_files(const std::filesystem::path& dir) { return scan_data_files(dir).names; }

FolderScan scan_data_files(const std::filesystem::path& dir) {
  FolderScan scan;
  std::vector<std::string>& names = scan.names;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) {
    scan.error = ec.message();
    return scan;
  }
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) {
      scan.error = ec.message();
      break;
    }
    std::error_code fec;
    if (!it->is_regular_file(fec) || fec) continue;
    // A name that no printable bytes can open is no use in the listing.
    std::optional<std::string> text = platform::file_name_text(it->path().filename());
    if (!text) continue;
    std::string name = std::move(*text);
    const bool data = name.size() >= 4 && lower(name.substr(name.size() - 4)) == ".dat";
    if (!data) continue;
    // A name with a line end cannot stand on one line of the listing.
    if (name.find_first_of("\r\n") != std::string::npos) {
      ++scan.names_with_line_ends;
      continue;
    }
    names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    std::string la = lower(a), lb = lower(b);
    return la != lb ? la < lb : a < b;
  });
  return scan;
}

bool write_listing_file(const std::filesystem::path& dir) {
  std::string text;
  for (const std::string& n : list_data_files(dir)) text += n + '\n';
  return platform::write_own_file(dir / kListingFile, text);
}

}  // namespace orvelant
