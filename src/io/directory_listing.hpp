#pragma once
// Writes the listing scratch file DirContents.txt without a command
// interpreter: the bare names of the directory's ".dat" files, one a line.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvelant {

inline constexpr const char* kListingFile = "DirContents.txt";

// Names of the regular files of dir ending in ".dat" (any case), ordered by
// name without regard to case, ties in byte order.
std::vector<std::string> list_data_files(const std::filesystem::path& dir);

// The same, with what was left out: data file names that hold a line end
// (no line of a listing can show them), and the reason when the folder
// could not be read (or not to its end).
struct FolderScan {
  std::vector<std::string> names;
  int names_with_line_ends = 0;
  std::optional<std::string> error;
};
FolderScan scan_data_files(const std::filesystem::path& dir);

// Writes the listing into dir/DirContents.txt; false when it cannot be written.
bool write_listing_file(const std::filesystem::path& dir);

}  // namespace orvelant
