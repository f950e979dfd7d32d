#pragma once
// What the preview panes show of a document. A text box takes seconds per ten
// megabytes to lay out, with the window frozen meanwhile, so beyond a limit
// the preview shows the beginning only, with a note that the exported file is
// whole.
#include <cstddef>
#include <string>

namespace velmaro {

inline constexpr size_t kPreviewLimitBytes = size_t{4} << 20;

// `text` itself when it fits; otherwise the whole lines that fit in the limit
// (or, when the first line alone is longer, its first complete UTF-8
// characters) and the note, which counts the lines shown.
std::string PreviewText(const std::string& text, size_t limitBytes = kPreviewLimitBytes);

}  // namespace velmaro
