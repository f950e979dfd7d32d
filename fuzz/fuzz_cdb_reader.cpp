// Any bytes as a code table, binary or text, and as a ConfigCodeLibrary.ini:
// no crash, no hang, no read out of range, no unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reference/code_library.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const velmaro::TCodeTable binary = velmaro::ParseBinaryCodeTable(bytes);
  if (size < 128 && !binary.empty()) __builtin_trap();
  for (const auto& [code, name] : binary) {
    // Names are copied from the data, so each one must occur in it.
    if (name.size() > size || bytes.find(name) == std::string_view::npos) __builtin_trap();
    if (velmaro::CodeNameOf(binary, code) != name) __builtin_trap();
  }

  const velmaro::TCodeTable text = velmaro::ParseTextCodeTable(bytes);
  for (const auto& [code, name] : text)
    if (name.size() > size) __builtin_trap();

  const velmaro::TCodeLibraryEntryArray entries = velmaro::ParseCodeLibraryIni(bytes);
  if (entries.size() > 1000 + size) __builtin_trap();
  if (!entries.empty()) {
    const std::string resolved = velmaro::ResolveCodeLibraryPath("/ws", entries.front().Path);
    if (!resolved.empty() && resolved.rfind("/ws/", 0) != 0) __builtin_trap();
    if (resolved.find("/../") != std::string::npos) __builtin_trap();
  }
  return 0;
}
