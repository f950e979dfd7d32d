/*
 * Creates a folder through MakeUniquePrivateFolder under the system temp directory, prefixed
 * velmaro-test-, and deletes it with its contents on destruction.
 */
#pragma once
// A fresh folder per test, removed afterwards.
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/private_folder.hpp"

namespace velmaro::test {

class TempDir {
 public:
  TempDir() { MakeUniquePrivateFolder(std::filesystem::temp_directory_path() / "velmaro-test-", path_); }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace velmaro::test
