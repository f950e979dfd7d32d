#pragma once
// Digests of whole files, for a document to name exactly the files it was
// made from. The hashing is the system's own well-kept implementation
// (OpenSSL's libcrypto on Linux, CNG's BCrypt on Windows), never one of ours.
#include <filesystem>
#include <optional>
#include <string>

namespace velmaro {

// The SHA-256 of the file's bytes as 64 lower-case hex digits, read in pieces
// so that a file of any size takes little memory. Nothing when the file cannot
// be opened or read to its end, or is not a regular file.
std::optional<std::string> FileSha256Hex(const std::filesystem::path& path);

}  // namespace velmaro
