#include "batch/file_digest.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <vector>

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on
#else
#include <openssl/evp.h>
#endif

namespace orvelant::batch {
namespace {

constexpr std::size_t kDigestBytes = 32;

std::string hex(const std::array<unsigned char, kDigestBytes>& d) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (const unsigned char c : d) {
    s += kDigits[c >> 4];
    s += kDigits[c & 15];
  }
  return s;
}

}  // namespace

#ifdef _WIN32
std::optional<std::string> sha256_hex(std::string_view bytes) {
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return std::nullopt;
  std::array<unsigned char, kDigestBytes> d{};
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = BCRYPT_SUCCESS(BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0));
  // BCryptHashData takes at most a ULONG at a time.
  for (std::size_t at = 0; ok && at < bytes.size();) {
    const auto n = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - at, 1u << 30));
    ok = BCRYPT_SUCCESS(
        BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + at)), n, 0));
    at += n;
  }
  ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, d.data(), static_cast<ULONG>(d.size()), 0));
  if (hash) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(alg, 0);
  if (!ok) return std::nullopt;
  return hex(d);
}
#else
std::optional<std::string> sha256_hex(std::string_view bytes) {
  std::array<unsigned char, kDigestBytes> d{};
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), d.data(), &len, EVP_sha256(), nullptr) != 1 || len != kDigestBytes) {
    return std::nullopt;
  }
  return hex(d);
}
#endif

std::optional<FileDigest> digest_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  std::optional<std::string> sha = sha256_hex(bytes);
  if (!sha) return std::nullopt;
  return FileDigest{bytes.size(), std::move(*sha)};
}

}  // namespace orvelant::batch
