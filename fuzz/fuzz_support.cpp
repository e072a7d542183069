#include "fuzz_support.hpp"

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace orvelant::fuzz {
namespace {

std::filesystem::path make_scratch_dir() {
  auto dir = std::filesystem::temp_directory_path() / ("orvelant-fuzz-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

const std::filesystem::path& scratch_dir() {
  static const std::filesystem::path dir = [] {
    auto d = make_scratch_dir();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratch_dir(), ec);
    });
    return d;
  }();
  return dir;
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> split_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    lines.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::uint8_t Bytes::byte() {
  if (size_ == 0) return 0;
  --size_;
  return *data_++;
}

double Bytes::real() {
  unsigned char raw[sizeof(double)] = {};
  for (auto& b : raw) b = byte();
  double v;
  std::memcpy(&v, raw, sizeof v);
  return v;
}

long long Bytes::integer() {
  unsigned char raw[sizeof(long long)] = {};
  for (auto& b : raw) b = byte();
  long long v;
  std::memcpy(&v, raw, sizeof v);
  return v;
}

std::string Bytes::text(std::size_t max_len) {
  std::size_t n = std::min<std::size_t>(byte() % (max_len + 1), size_);
  std::string s(reinterpret_cast<const char*>(data_), n);
  data_ += n;
  size_ -= n;
  return s;
}

std::string_view Bytes::rest() {
  std::string_view s(reinterpret_cast<const char*>(data_), size_);
  data_ += size_;
  size_ = 0;
  return s;
}

}  // namespace orvelant::fuzz
