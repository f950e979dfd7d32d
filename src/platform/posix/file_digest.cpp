/*
 * Computes the SHA-256 of a file's contents as lowercase hex through OpenSSL's EVP interface. The
 * file is opened as a regular file with TInputFile, read in 64 KiB pieces that are fed to the
 * digest, and the final bytes are turned into text. Any failure, whether in opening, reading or
 * OpenSSL, gives nullopt and never a partial hash.
 */
#include "platform/file_digest.hpp"

#include <openssl/evp.h>

#include <array>
#include <memory>

#include "platform/input_file.hpp"

namespace velmaro {

namespace {

struct TDigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

constexpr size_t kReadPiece = size_t{1} << 16;

std::string HexOf(const unsigned char* bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    // High nibble first, so the byte 0x3c becomes "3c".
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0x0F];
  }
  return hex;
}

}  // namespace

std::optional<std::string> FileSha256Hex(const std::filesystem::path& path) {
  TInputFile file;
  if (file.Open(path)) return std::nullopt;
  const std::unique_ptr<EVP_MD_CTX, TDigestContextFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::array<char, kReadPiece> piece;
  for (;;) {
    size_t got = 0;
    if (file.Read(piece.data(), piece.size(), got)) return std::nullopt;
    // Read fills the whole piece unless the end is reached, so 0 bytes means the end of the file.
    if (got == 0) break;
    if (EVP_DigestUpdate(context.get(), piece.data(), got) != 1) return std::nullopt;
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) return std::nullopt;
  return HexOf(digest.data(), length);
}

}  // namespace velmaro
