#include "job/source_address.hpp"

#include "common/file_io.hpp"
#include "common/text.hpp"
#include "sources/software_detection.hpp"

namespace velmaro {

TSourceAddressResult ParseSourceAddress(const std::string& text) {
  TSourceAddressResult result;
  TSourceAddress address;
  address.Text = text;
  if (StartsWithNoCase(text, "http://")) {
    address.Kind = TSourceAddress::TKind::Companion;
    if (!ParseCompanionUrl(text, address.Endpoint)) {
      result.Problem = "Érvénytelen cím: " + text + " (helyesen: http://HOST[:PORT])";
      return result;
    }
  } else if (IsShellUri(text)) {
    address.Kind = TSourceAddress::TKind::Device;
    address.Item = ShellItemFromUri(text);
    if (!address.Item) {
      result.Problem = "A megadott cím nem érhető el: " + text;
      result.Unreachable = true;
      return result;
    }
  } else if (!DirectoryExists(text)) {
    result.Problem = "A forrás mappa nem található: " + text;
    return result;
  }
  result.Address = std::move(address);
  return result;
}

TOpenedSource OpenCompanionSource(const TNetworkEndpoint& endpoint, bool wantMessages) {
  TCompanionConnection connection = ConnectCompanion(endpoint.Host, endpoint.Port, wantMessages);
  // A refused connection passes on the companion's message and gives no source.
  if (!connection.Accepted) return {std::nullopt, std::move(connection.Message)};
  return {MakeNetworkSource(connection.DisplayName, endpoint), {}};
}

TOpenedSource OpenDeviceSource(const TShellItemRef& item) {
  TFileSource source;
  std::string message = ShellSourceFromItem(item, source);
  if (!message.empty()) return {std::nullopt, std::move(message)};
  return {std::move(source), {}};
}

TOpenedSource OpenSourceAddress(const TSourceAddress& address) {
  switch (address.Kind) {
    case TSourceAddress::TKind::Companion:
      return OpenCompanionSource(address.Endpoint, true);
    case TSourceAddress::TKind::Device:
      return OpenDeviceSource(address.Item);
    case TSourceAddress::TKind::LocalFolder:
      // A local folder needs no connection; it leaves the switch and falls through to the local
      // source below.
      break;
  }
  return {MakeLocalSource(address.Text), {}};
}

}  // namespace velmaro
