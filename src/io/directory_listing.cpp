#include "io/directory_listing.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "io/platform.hpp"
#include "io/text_helpers.hpp"

namespace orvelant {
FolderScan scan_data_files(const std::filesystem::path& dir) {
  FolderScan scan;
  NameList names;
  NameList folded;  // each name's key, made once rather than per comparison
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
    std::string& name = *text;
    if (name.size() < 4) continue;
    std::string key = lowercase(name);
    if (std::string_view(key).substr(key.size() - 4) != ".dat") continue;
    // A name with a line end cannot stand on one line of the listing.
    if (name.find_first_of("\r\n") != std::string::npos) {
      ++scan.names_with_line_ends;
      continue;
    }
    names.push_back(name);
    folded.push_back(key);
  }
  std::vector<std::uint32_t> order(names.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const std::string_view fa = folded[a], fb = folded[b];
    return fa != fb ? fa < fb : names[a] < names[b];
  });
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
