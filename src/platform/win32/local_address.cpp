#include "platform/local_address.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

namespace velmaro {

namespace {

// Any address that is reached through the default route will do; this one
// belongs to a public resolver (see the POSIX twin for why not a
// documentation range).
constexpr uint8_t kRouteProbeAddress[4] = {8, 8, 8, 8};
constexpr u_short kRouteProbePort = 80;

// The socket library for the length of one call, and the socket closed on
// every way out.
class TWinsockProbe {
 public:
  TWinsockProbe() {
    WSADATA data{};
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    if (started_) socket_ = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  }
  ~TWinsockProbe() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    if (started_) ::WSACleanup();
  }
  TWinsockProbe(const TWinsockProbe&) = delete;
  TWinsockProbe& operator=(const TWinsockProbe&) = delete;
  SOCKET socket() const { return socket_; }

 private:
  bool started_ = false;
  SOCKET socket_ = INVALID_SOCKET;
};

}  // namespace

std::string DefaultRouteIPv4() {
  const TWinsockProbe probe;
  if (probe.socket() == INVALID_SOCKET) return std::string();

  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = ::htons(kRouteProbePort);
  std::memcpy(&target.sin_addr.s_addr, kRouteProbeAddress, sizeof kRouteProbeAddress);
  // Fails (WSAENETUNREACH) when there is no route to the outside at all.
  if (::connect(probe.socket(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) return std::string();

  sockaddr_in own{};
  int length = sizeof own;
  if (::getsockname(probe.socket(), reinterpret_cast<sockaddr*>(&own), &length) != 0 ||
      length < static_cast<int>(sizeof own) || own.sin_family != AF_INET)
    return std::string();

  std::array<uint8_t, 4> bytes{};
  std::memcpy(bytes.data(), &own.sin_addr.s_addr, bytes.size());
  // An unbound or loopback address is no address in the phone's network.
  if (bytes[0] == 0 || bytes[0] == 127) return std::string();
  return FormatIPv4(bytes);
}

}  // namespace velmaro
