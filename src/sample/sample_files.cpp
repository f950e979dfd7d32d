/*
 * Puts generated files and folders on disk, turning any failure into a TFileError that names the
 * path.
 */
#include "sample/sample_files.hpp"

#include <fstream>
#include <string>
#include <system_error>

#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "common/text.hpp"

namespace velmaro::sample {

// Writes to a sibling "<name>.part" and renames it over the target, so the target holds either its
// old content or the whole new content. On a failed write or rename the part file is removed
// before throwing.
void WriteGeneratedFile(const fs::path& path, std::string_view bytes) {
  const fs::path part = path.parent_path() / PathFromUtf8(PathToUtf8(path.filename()) + ".part");
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the stream, so the check below also catches errors in the final write.
    out.close();
    if (!out) {
      std::error_code ec;
      fs::remove(part, ec);
      throw TFileError("Nem sikerült írni a fájlt: " + PathToUtf8(path));
    }
  }
  std::error_code ec;
  fs::rename(part, path, ec);
  if (ec) {
    fs::remove(part, ec);
    throw TFileError("Nem sikerült létrehozni a fájlt: " + PathToUtf8(path));
  }
}

void EnsureFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // create_directories reports no error for a folder that already exists, so the folder is checked
  // as well.
  if (ec || !DirectoryExists(folder))
    throw TFileError("Nem sikerült létrehozni a mappát: " + PathToUtf8(folder) + (ec ? " (" + ec.message() + ")" : ""));
}

}  // namespace velmaro::sample
