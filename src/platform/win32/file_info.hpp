#pragma once
// What the file status, file time and input file code share: opening a name
// for its attributes (folders included) and reading a status from a handle.
#include <windows.h>

#include <filesystem>
#include <system_error>

#include "platform/file_status.hpp"
#include "platform/win32/handle.hpp"

namespace velmaro {

enum class TFollow { Links, NotLinks };

// Opens `path` (a file or a folder) with `access`, every kind of sharing
// allowed so that a file in use elsewhere can still be looked at; with
// TFollow::NotLinks a link at the name is opened itself.
std::error_code OpenForAttributes(const std::filesystem::path& path, TFollow follow, DWORD access, TWinHandle& opened);

// Whether the file behind `handle` is a link: a symbolic link, a junction or
// another reparse point that stands for a different name. Placeholders of
// cloud folders and the like are reparse points too, but they are the file
// itself and count as such.
bool IsLinkHandle(HANDLE handle, DWORD attributes);

// The status of the file behind `handle`.
std::error_code StatusOfHandle(HANDLE handle, TFileStatus& status);

// The permission bits that describe a file with these attributes.
unsigned PermissionsOf(DWORD attributes);

}  // namespace velmaro
