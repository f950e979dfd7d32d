// SHA-256 of files through the platform layer: known digests, a file longer
// than several read pieces, and on Linux the same answer as coreutils'
// sha256sum, which nobody here wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/file_digest.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Three read pieces and a part of a fourth, no byte pattern that repeats at
// a piece boundary.
std::string PatternBytes() {
  constexpr size_t kSize = 3 * 65536 + 12345;
  std::string bytes(kSize, '\0');
  for (size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<char>((i * 31 + 7) % 251);
  return bytes;
}

TEST(FileSha256Hex, KnownDigests) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    const char* Digest;
  };
  std::string allBytes;
  for (int round = 0; round < 256; ++round)
    for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
  const TCase cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"every byte, 256 times", allBytes, "7daca2095d0438260fa849183dfc67faa459fdf4936e1bc91eec6b281b27e4c2"},
      {"pattern over four pieces", PatternBytes(), "95e5b4947feb3c5b6a0914f04e87a3f6a2c82ca1ce80f2333f8b038851478c66"},
  };
  const test::TempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path path = dir.path() / "f\xC3\xA1jl.raw";  // "fájl.raw": a name beyond ASCII
    WriteBytes(path, c.Bytes);
    EXPECT_EQ(FileSha256Hex(path), std::optional<std::string>(c.Digest));
  }
}

TEST(FileSha256Hex, NothingForAMissingFileOrAFolder) {
  const test::TempDir dir;
  EXPECT_EQ(FileSha256Hex(dir.path() / "nincs.raw"), std::nullopt);
  EXPECT_EQ(FileSha256Hex(dir.path()), std::nullopt);
}

#ifndef _WIN32
// A 40 MB file of varied bytes, digested in pieces, against sha256sum.
TEST(FileSha256Hex, LargeFileAgreesWithSha256sum) {
  const test::TempDir dir;
  const fs::path path = dir.path() / "large.raw";
  {
    std::ofstream out(path, std::ios::binary);
    std::string block = PatternBytes();
    for (int i = 0; i < 200; ++i) {
      block[static_cast<size_t>(i)] = static_cast<char>(i);  // no two blocks alike
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  ASSERT_GT(fs::file_size(path), 40'000'000u);
  const std::string command = "sha256sum '" + path.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  ::pclose(pipe);
  ASSERT_TRUE(read);
  const std::string expected = std::string(line).substr(0, 64);
  ASSERT_EQ(expected.size(), 64u);
  EXPECT_EQ(FileSha256Hex(path), std::optional<std::string>(expected));
}
#endif

}  // namespace
}  // namespace velmaro
