#pragma once
// A whole folder of a phone copied to the local disk with the phone's time
// stamps, for the project archive and the photo export.
#include <string>

#include "common/date_time.hpp"
#include "sources/shell_item.hpp"

namespace velmaro {

// Folders nested deeper than this below the copied folder are left out, so a
// device that presents folders without end cannot make the copy run for ever
// or its local paths grow without bound.
inline constexpr int kMaxShellTreeDepth = 32;

// Copies the folder item `item` with everything below it into `folder` (made
// with its parents; never emptied first). Files take their device times; the
// newest file time found below (local time, 0 when none) is the result and
// becomes `folder`'s own modification time. A file that cannot be read is left
// out silently, and so are links, devices and pipes (TShellNode::IsOther). Each name from the device becomes one plain
// local name (LocalFileNameOf), so nothing is written outside `folder`. Throws TFileError when a local folder or file
// cannot be made.
TDateTime CopyShellTree(const TShellItemRef& item, const std::string& folder);

}  // namespace velmaro
