#include "io/directory_listing.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>

#include "io/platform.hpp"
#include "io/text_helpers.hpp"

namespace orvelant {
NameList data_file_names(const std::filesystem::path& dir) {
  NameList names;
  NameList folded;  // each name's key, made once rather than per comparison
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return names;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code fec;
    if (!it->is_regular_file(fec) || fec) continue;
    // A name that no printable bytes can open is no use in the listing.
    std::optional<std::string> text = platform::file_name_text(it->path().filename());
    if (!text) continue;
    std::string& name = *text;
    // A name with a line end cannot stand on one line of the listing.
    if (name.find_first_of("\r\n") != std::string::npos) continue;
    if (name.size() < 4) continue;
    std::string key = lowercase(name);
    if (std::string_view(key).substr(key.size() - 4) != ".dat") continue;
    names.push_back(name);
    folded.push_back(key);
  }
  std::vector<std::uint32_t> order(names.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const std::string_view fa = folded[a], fb = folded[b];
    return fa != fb ? fa < fb : names[a] < names[b];
  });
  NameList sorted;
  for (std::uint32_t i : order) sorted.push_back(names[i]);
  return sorted;
}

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
  const std::filesystem::path path = dir / kListingFile;
  // Opening a named pipe or a device for writing can wait for ever: only a
  // regular file, or none, is written.
  std::error_code kind;
  const std::filesystem::file_status existing = std::filesystem::status(path, kind);
  if (std::filesystem::exists(existing) && !std::filesystem::is_regular_file(existing)) return false;
  // A listing that is there already is written over, then cut to length:
  // on some file systems freeing its blocks and taking new ones costs far
  // more than writing the few bytes.
  std::error_code ec;
  const std::uintmax_t old_size = std::filesystem::is_regular_file(path, ec) ? std::filesystem::file_size(path, ec) : 0;
  platform::File out;
  if (!ec && old_size > 0) out = platform::open_file(path, "r+b");
  const bool over = out != nullptr;
  if (!over) out = platform::open_file(path, "wb");
  if (!out) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), out.get()) == text.size();
  // Closing writes what the stream still holds: its failure is the write's.
  if (std::fclose(out.release()) != 0 || !written) return false;
  if (over && old_size > text.size()) {
    std::filesystem::resize_file(path, text.size(), ec);
    if (ec) return false;
  }
  return true;
}

}  // namespace orvelant
