#include "platform/local_address.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace velmaro {

namespace {

// Any address that is reached through the default route will do; this one
// belongs to a public resolver. A documentation range would not: such ranges
// are used as real local networks in some set-ups, where they would pick the
// local interface instead of the default route.
constexpr uint8_t kRouteProbeAddress[4] = {8, 8, 8, 8};
constexpr uint16_t kRouteProbePort = 80;

// Closes the socket on every way out.
class TSocket {
 public:
  explicit TSocket(int fd) : fd_(fd) {}
  ~TSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string DefaultRouteIPv4() {
  const TSocket probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (probe.fd() < 0) return std::string();

  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(kRouteProbePort);
  std::memcpy(&target.sin_addr.s_addr, kRouteProbeAddress, sizeof kRouteProbeAddress);
  // Fails (ENETUNREACH) when there is no route to the outside at all.
  if (::connect(probe.fd(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) return std::string();

  sockaddr_in own{};
  socklen_t length = sizeof own;
  if (::getsockname(probe.fd(), reinterpret_cast<sockaddr*>(&own), &length) != 0 || length < sizeof own ||
      own.sin_family != AF_INET)
    return std::string();

  std::array<uint8_t, 4> bytes{};
  std::memcpy(bytes.data(), &own.sin_addr.s_addr, bytes.size());
  // An unbound or loopback address is no address in the phone's network.
  if (bytes[0] == 0 || bytes[0] == 127) return std::string();
  return FormatIPv4(bytes);
}

}  // namespace velmaro
