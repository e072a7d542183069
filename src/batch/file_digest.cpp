/*
 * Computes SHA-256 digests as hexadecimal text, for bytes in memory or for a file read piece by
 * piece. Both paths make a Sha256, feed it through update and end with finish, once, as the
 * library's hash is closed by it. The class hides which library does the work. A failure in any
 * step is kept in ok_, later steps are then skipped, and finish returns nullopt, so callers need
 * to check only there.
 */
#include "batch/file_digest.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on
#else
#include <openssl/evp.h>
#endif

#include "io/text_file.hpp"

namespace orvelant::batch {
namespace {

constexpr std::size_t kDigestBytes = 32;

std::string hex(const std::array<unsigned char, kDigestBytes>& d) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (const unsigned char c : d) {
    // High four bits first, so the byte 0xAF gives "af". The unsigned type keeps both indices
    // within 0 to 15.
    s += kDigits[c >> 4];
    s += kDigits[c & 15];
  }
  return s;
}

}  // namespace

namespace {

// A digest fed in pieces, so that a file of any size is digested in one
// piece's worth of memory. ok() turns false at the library's first failure.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  // The object owns library handles that its destructor releases; a copy would release them twice.
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(const char* p, std::size_t n);
  std::optional<std::string> finish();

 private:
  bool ok_ = false;
#ifdef _WIN32
  BCRYPT_ALG_HANDLE alg_ = nullptr;
  BCRYPT_HASH_HANDLE hash_ = nullptr;
#else
  EVP_MD_CTX* ctx_ = nullptr;
#endif
};

#ifdef _WIN32
Sha256::Sha256() {
  // The && stops at the first failure, so no hash is asked of a provider that did not open.
  ok_ = BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg_, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
        BCRYPT_SUCCESS(BCryptCreateHash(alg_, &hash_, nullptr, 0, nullptr, 0, 0));
}

Sha256::~Sha256() {
  // The hash goes before the provider it was made from. Either handle may be null after a failed
  // constructor.
  if (hash_) BCryptDestroyHash(hash_);
  if (alg_) BCryptCloseAlgorithmProvider(alg_, 0);
}

void Sha256::update(const char* p, std::size_t n) {
  // BCryptHashData takes at most a ULONG at a time.
  for (std::size_t at = 0; ok_ && at < n;) {
    // Pieces of at most 2^30 bytes fit a ULONG: 2.5 GiB goes in three calls. The const_cast is
    // there because the function takes a non-const pointer.
    const auto k = static_cast<ULONG>(std::min<std::size_t>(n - at, 1u << 30));
    ok_ = BCRYPT_SUCCESS(BCryptHashData(hash_, reinterpret_cast<PUCHAR>(const_cast<char*>(p + at)), k, 0));
    at += k;
  }
}

std::optional<std::string> Sha256::finish() {
  std::array<unsigned char, kDigestBytes> d{};
  ok_ = ok_ && BCRYPT_SUCCESS(BCryptFinishHash(hash_, d.data(), static_cast<ULONG>(d.size()), 0));
  if (!ok_) return std::nullopt;
  return hex(d);
}
#else
Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) { ok_ = ctx_ && EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) == 1; }

// Freeing a null context does nothing, so a failed allocation needs no test.
Sha256::~Sha256() { EVP_MD_CTX_free(ctx_); }

void Sha256::update(const char* p, std::size_t n) { ok_ = ok_ && EVP_DigestUpdate(ctx_, p, n) == 1; }

std::optional<std::string> Sha256::finish() {
  std::array<unsigned char, kDigestBytes> d{};
  unsigned int len = 0;
  // The length must match too, since hex always prints the full array.
  ok_ = ok_ && EVP_DigestFinal_ex(ctx_, d.data(), &len) == 1 && len == kDigestBytes;
  if (!ok_) return std::nullopt;
  return hex(d);
}
#endif

}  // namespace

std::optional<std::string> sha256_hex(std::string_view bytes) {
  Sha256 sha;
  sha.update(bytes.data(), bytes.size());
  return sha.finish();
}

std::optional<FileDigest> digest_file(const std::filesystem::path& path) {
  const OpenedFile opened = open_regular_file(path);
  if (!opened.file) return std::nullopt;
  Sha256 sha;
  std::vector<char> piece(std::size_t{1} << 16);
  std::uintmax_t size = 0;
  for (;;) {
    const std::size_t got = std::fread(piece.data(), 1, piece.size(), opened.file.get());
    // fread gives 0 both at the end and on an error; ferror after the loop tells them apart.
    if (got == 0) break;
    sha.update(piece.data(), got);
    size += got;
  }
  // Without this a read that broke off would yield the digest of only the first part of the file.
  if (std::ferror(opened.file.get())) return std::nullopt;
  std::optional<std::string> hex_digest = sha.finish();
  if (!hex_digest) return std::nullopt;
  return FileDigest{size, std::move(*hex_digest)};
}

}  // namespace orvelant::batch
