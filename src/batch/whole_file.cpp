#include "batch/whole_file.hpp"

#include <cerrno>
#include <random>
#include <system_error>

namespace orvelant::batch {

namespace fs = std::filesystem;

WholeFile::~WholeFile() {
  if (stream_.is_open()) stream_.close();
  if (!temp_.empty() && !committed_) {
    std::error_code ec;
    fs::remove(temp_, ec);
  }
}

std::optional<std::string> WholeFile::open() {
  std::error_code ec;
  if (fs::is_directory(target_, ec)) return std::string("is a folder");
  std::random_device rd;
  for (int attempt = 0; attempt < 16; ++attempt) {
    // A short name of fixed length: any name the target may have, its
    // temporary file can have too, whatever number it draws.
    std::string number = std::to_string(rd() % 1000000u);
    number.insert(0, 6 - number.size(), '0');
    const fs::path candidate = target_.parent_path() / (".orvelant-batch-" + number + ".tmp");
    if (fs::exists(candidate, ec)) continue;
    errno = 0;
    stream_.open(candidate, std::ios::binary | std::ios::trunc);
    if (!stream_) {
      const int err = errno;
      return "cannot be created" + (err ? ": " + std::generic_category().message(err) : std::string());
    }
    temp_ = candidate;
    return std::nullopt;
  }
  return std::string("cannot be created");
}

std::optional<std::string> WholeFile::commit() {
  stream_.close();
  if (stream_.fail()) return std::string("could not be written in full");
  std::error_code ec;
  fs::rename(temp_, target_, ec);
  if (ec) {
    // Some systems will not rename over an existing file.
    std::error_code rm;
    fs::remove(target_, rm);
    ec.clear();
    fs::rename(temp_, target_, ec);
  }
  if (ec) return "could not be put in place: " + ec.message();
  committed_ = true;
  return std::nullopt;
}

std::optional<std::string> write_whole_file(const fs::path& path, std::string_view bytes) {
  WholeFile file(path);
  if (auto why = file.open()) return why;
  file.stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file.commit();
}

}  // namespace orvelant::batch
