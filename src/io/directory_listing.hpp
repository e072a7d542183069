#pragma once
// Writes the listing scratch file DirContents.txt without a command
// interpreter: the bare names of the directory's ".dat" files, one a line.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvelant {

inline constexpr const char* kListingFile = "DirContents.txt";

// Names kept in one buffer: the listing of a large folder costs its bytes
// and an offset per name, not a string each.
class NameList {
 public:
  void push_back(std::string_view name) {
    bytes_ += name;
    ends_.push_back(bytes_.size());
  }
  // Room for `names` more names of `bytes` more bytes in all, made at once:
  // growing step by step would hold the old buffer and the new together.
  void reserve_more(std::size_t names, std::size_t bytes) {
    grow(ends_, ends_.size() + names);
    if (bytes_.size() + bytes > bytes_.capacity()) bytes_.reserve(bytes_.size() + bytes);
  }
  std::size_t size() const { return ends_.size(); }
  std::size_t bytes() const { return bytes_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(begin, ends_[i] - begin);
  }

 private:
  // At least twice the room when there is too little, so that many small
  // reservations still grow it geometrically.
  static void grow(std::vector<std::size_t>& v, std::size_t n) {
    if (n > v.capacity()) v.reserve(std::max(n, 2 * v.capacity()));
  }
  std::string bytes_;
  std::vector<std::size_t> ends_;
};

// The names of list_data_files, packed.
NameList data_file_names(const std::filesystem::path& dir);

// The same, with what was left out: data file names that hold a line end
// (no line of a listing can show them), and the reason when the folder
// could not be read (or not to its end).
struct FolderScan {
  NameList names;
  int names_with_line_ends = 0;
  std::optional<std::string> error;
};
FolderScan scan_data_files(const std::filesystem::path& dir);

// Names of the regular files of dir ending in ".dat" (any case), ordered by
// name without regard to case, ties in byte order.
std::vector<std::string> list_data_files(const std::filesystem::path& dir);

// Writes the listing into dir/DirContents.txt; false when it cannot be written.
bool write_listing_file(const std::filesystem::path& dir);

}  // namespace orvelant
