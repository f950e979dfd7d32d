#pragma once
// The Windows registry, read only. Other systems have none: every read there
// finds nothing.
#include <optional>
#include <string>
#include <string_view>

namespace velmaro {

enum class TRegistryRoot { LocalMachine, CurrentUser };

// The string value `valueName` ("" for the key's default value) of `key`
// below `root`, opened for reading only; REG_EXPAND_SZ values come with their
// environment variables expanded. nullopt when the key or the value is
// missing or is not a string. Key and value in UTF-8, "\" between key names.
std::optional<std::string> ReadRegistryString(TRegistryRoot root, std::string_view key, std::string_view valueName);

}  // namespace velmaro
