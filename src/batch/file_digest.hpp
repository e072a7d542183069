#pragma once
// SHA-256 of a run's input files, from the system's own cryptography:
// OpenSSL's libcrypto on Linux and macOS, BCrypt on Windows.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvelant::batch {

// 64 lowercase hexadecimal digits; nullopt when the library fails.
std::optional<std::string> sha256_hex(std::string_view bytes);

struct FileDigest {
  std::uintmax_t size = 0;
  std::string sha256;
};

// The size and digest of a file's bytes; nullopt when it cannot be read.
std::optional<FileDigest> digest_file(const std::filesystem::path& path);

}  // namespace orvelant::batch
