#pragma once
// A source as it is given in words, and the source it opens: the companion
// app on a phone ("http://HOST[:PORT]"), a folder on a device (its Shell
// address: mtp://..., file://...) or a local folder.
#include <cstdint>
#include <optional>
#include <string>

#include "sources/companion_client.hpp"
#include "sources/file_source.hpp"
#include "sources/shell_item.hpp"

namespace velmaro {

struct TSourceAddress {
  enum class TKind : uint8_t { LocalFolder, Device, Companion };
  TKind Kind = TKind::LocalFolder;
  std::string Text;           // as given; the folder of a LocalFolder
  TShellItemRef Item;         // a Device's folder
  TNetworkEndpoint Endpoint;  // a Companion's address
};

struct TSourceAddressResult {
  std::optional<TSourceAddress> Address;
  // Why there is no address: "Érvénytelen cím: ...", "A forrás mappa nem
  // található: ..." (a mistake in what was given) or, with Unreachable, "A
  // megadott cím nem érhető el: ..." (a device address that leads nowhere now).
  std::string Problem;
  bool Unreachable = false;
};

// Reads `text` as a source: "http://" (any case) starts the companion app's
// address, a Shell address a device folder, anything else must be an existing
// local folder. Nothing is connected yet.
TSourceAddressResult ParseSourceAddress(const std::string& text);

struct TOpenedSource {
  std::optional<TFileSource> Source;
  std::string Message;  // why it could not be opened (for a message box); may be empty
};

// The companion app's source, once it has accepted the connection (see
// ConnectCompanion for `wantMessages`).
TOpenedSource OpenCompanionSource(const TNetworkEndpoint& endpoint, bool wantMessages);
// The source of a device folder: the supported application it belongs to.
TOpenedSource OpenDeviceSource(const TShellItemRef& item);
// The source an address stands for, with the companion app's messages.
TOpenedSource OpenSourceAddress(const TSourceAddress& address);

}  // namespace velmaro
