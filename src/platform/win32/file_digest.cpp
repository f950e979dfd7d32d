/*
 * Computes a file's SHA-256 with the Windows CNG API, reading it in 64 KiB pieces through
 * TInputFile, and returns the 32-byte digest as 64 lowercase hex digits. TSha256 owns the
 * algorithm provider and the hash object; Add and Finish are only called after Ready has been
 * checked. Any failure to open, read, hash or finish gives nullopt.
 */
#include "platform/file_digest.hpp"

#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <array>
#include <vector>

#include "platform/input_file.hpp"

namespace velmaro {

namespace {

constexpr size_t kReadPiece = size_t{1} << 16;

// NTSTATUS success values are non-negative and errors are negative.
bool Succeeded(NTSTATUS status) { return status >= 0; }

// The algorithm provider and the hash object, closed in the opposite order.
class TSha256 {
 public:
  TSha256() {
    if (!Succeeded(::BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
      // Cleared so that the destructor does not close a provider that never opened.
      algorithm_ = nullptr;
      return;
    }
    if (!Succeeded(::BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0))) hash_ = nullptr;
  }
  ~TSha256() {
    if (hash_ != nullptr) ::BCryptDestroyHash(hash_);
    if (algorithm_ != nullptr) ::BCryptCloseAlgorithmProvider(algorithm_, 0);
  }
  TSha256(const TSha256&) = delete;
  TSha256& operator=(const TSha256&) = delete;

  bool Ready() const { return hash_ != nullptr; }
  bool Add(const char* bytes, size_t count) {
    return Succeeded(
        ::BCryptHashData(hash_, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes)), static_cast<ULONG>(count), 0));
  }
  bool Finish(std::array<unsigned char, 32>& digest) {
    return Succeeded(::BCryptFinishHash(hash_, digest.data(), static_cast<ULONG>(digest.size()), 0));
  }

 private:
  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
  BCRYPT_HASH_HANDLE hash_ = nullptr;
};

}  // namespace

std::optional<std::string> FileSha256Hex(const std::filesystem::path& path) {
  TInputFile file;
  // Open and Read return an error_code, and a nonzero one converts to true, so this branch is the
  // failure path.
  if (file.Open(path)) return std::nullopt;
  TSha256 sha;
  if (!sha.Ready()) return std::nullopt;
  std::vector<char> piece(kReadPiece);
  for (;;) {
    size_t got = 0;
    if (file.Read(piece.data(), piece.size(), got)) return std::nullopt;
    // Zero bytes read means end of file; an empty file gives the digest of no data at all.
    if (got == 0) break;
    if (!sha.Add(piece.data(), got)) return std::nullopt;
  }
  std::array<unsigned char, 32> digest{};
  if (!sha.Finish(digest)) return std::nullopt;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (const unsigned char byte : digest) {
    // High nibble first: the byte 0xA7 becomes "a7".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

}  // namespace velmaro
