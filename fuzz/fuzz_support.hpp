#pragma once
// Pieces shared by the fuzz targets: a scratch folder for the process and the
// records of a fuzz input.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvelant::fuzz {

// A folder of its own for this process, removed when the process ends.
const std::filesystem::path& scratch_dir();

// Writes a file of the folder with exactly these bytes.
void write_file(const std::filesystem::path& path, std::string_view bytes);

// The input cut at every line feed, as the console and the reader see lines.
std::vector<std::string> split_lines(std::string_view bytes);

// Takes values off the front of the input; runs dry into zeros.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte();
  double real();
  long long integer();
  std::string text(std::size_t max_len);
  std::string_view rest();

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace orvelant::fuzz
