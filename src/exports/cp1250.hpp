#pragma once
// UTF-8 text to the Windows-1250 bytes that the DXF and dBase files carry. Only
// the Hungarian accented letters have a table entry; every other character
// outside ASCII becomes "?", so the output never needs more bytes than the input.
#include <cstdint>
#include <string>
#include <string_view>

namespace velmaro {

// One code point to one byte: ASCII as is, the eighteen Hungarian letters to
// their code page bytes, anything else to '?'.
char CodePointToCp1250(uint32_t codePoint);

// Decodes the UTF-8 leniently (continuation bytes are not checked, a sequence
// cut short by the end of the text is dropped, stray bytes are dropped) and
// maps each character with CodePointToCp1250.
std::string Utf8ToCp1250(std::string_view utf8);
// The same, written to `out`, which has room for utf8.size() bytes; returns
// the end of what was written.
char* Utf8ToCp1250To(char* out, std::string_view utf8);

}  // namespace velmaro
