#pragma once
// The program's private work folders inside the temporary folder. In a
// temporary folder that others may write to (the sticky /tmp) anyone could
// create a name first, so a folder is only used when it is a real folder, not
// a link, and belongs to this user; its permissions are narrowed to the user.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace velmaro {

// TEMP, else TMP, else the system's temporary folder; never empty.
std::filesystem::path TempBase();

// `name` where `base` belongs to this user and others cannot write into it,
// otherwise `name` + "_" + a number of this user, so users sharing the base
// never meet on one name.
std::string PerUserFolderName(const std::filesystem::path& base, std::string_view name);

enum class TPrivateFolderRefusal { None, SymbolicLink, NotAFolder, OtherOwner };

struct TPrivateFolderResult {
  std::error_code Error;                                        // the system refused (creating, checking, narrowing)
  TPrivateFolderRefusal Refusal = TPrivateFolderRefusal::None;  // the name is not ours to use
  bool Ok() const { return !Error && Refusal == TPrivateFolderRefusal::None; }
};

// Creates `folder` (its parent must exist) open to this user only, or accepts
// an existing one that is a real folder of this user, narrowing its
// permissions to the user's own.
TPrivateFolderResult MakePrivateFolder(const std::filesystem::path& folder);

// A new folder open to this user only, named `prefix` followed by a few
// random characters; false when none could be made.
bool MakeUniquePrivateFolder(const std::filesystem::path& prefix, std::filesystem::path& made);

}  // namespace velmaro
