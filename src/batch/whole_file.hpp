#pragma once
// A result file that appears whole or not at all: written to a temporary
// file in its folder, then renamed into place.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace orvelant::batch {

class WholeFile {
 public:
  explicit WholeFile(std::filesystem::path target) : target_(std::move(target)) {}
  // A file never committed leaves nothing behind.
  ~WholeFile();
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // The reason when the temporary file cannot be created.
  std::optional<std::string> open();
  std::ostream& stream() { return stream_; }
  // Puts the written file in place; the reason when it cannot.
  std::optional<std::string> commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::ofstream stream_;
  bool committed_ = false;
};

// The bytes as a whole file at path; the reason when they cannot be.
std::optional<std::string> write_whole_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace orvelant::batch
