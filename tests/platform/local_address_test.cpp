#include "platform/local_address.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#if defined(__linux__)
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#endif

namespace velmaro {
namespace {

TEST(LocalAddress, FormatsFourBytesAsDottedDecimal) {
  const struct {
    std::array<uint8_t, 4> bytes;
    const char* text;
  } cases[] = {
      {{192, 168, 1, 23}, "192.168.1.23"},       {{10, 0, 0, 5}, "10.0.0.5"},     {{0, 0, 0, 0}, "0.0.0.0"},
      {{255, 255, 255, 255}, "255.255.255.255"}, {{1, 20, 100, 9}, "1.20.100.9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatIPv4(c.bytes), c.text);
  }
}

#if defined(__linux__)
// The IPv4 addresses of this computer's interfaces.
std::set<std::string> InterfaceAddresses() {
  std::set<std::string> addresses;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return addresses;
  for (ifaddrs* ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
    if (ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_INET) continue;
    sockaddr_in address{};
    std::memcpy(&address, ifa->ifa_addr, sizeof address);
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text)) addresses.insert(text);
  }
  ::freeifaddrs(list);
  return addresses;
}

// True when the main routing table holds a default route.
bool HasDefaultRoute() {
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);  // column names
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags, refs, use, metric, mask;
    if (fields >> iface >> destination >> gateway >> flags >> refs >> use >> metric >> mask &&
        destination == "00000000" && mask == "00000000")
      return true;
  }
  return false;
}

// Only a UDP socket is connected: nothing is sent anywhere.
TEST(LocalAddress, DefaultRouteAddressIsOneOfThisComputersOwn) {
  const std::string ip = DefaultRouteIPv4();
  if (ip.empty()) {
    EXPECT_FALSE(HasDefaultRoute()) << "a default route exists, yet no address was found";
    return;
  }
  in_addr parsed{};
  ASSERT_EQ(::inet_pton(AF_INET, ip.c_str(), &parsed), 1) << ip;
  EXPECT_NE(ip.rfind("127.", 0), 0u) << ip;
  EXPECT_NE(ip.rfind("0.", 0), 0u) << ip;
  EXPECT_EQ(InterfaceAddresses().count(ip), 1u) << ip << " is not an address of this computer";
  // Asking twice gives the same answer.
  EXPECT_EQ(DefaultRouteIPv4(), ip);
}

// Asks DefaultRouteIPv4 inside a private network namespace of a child process,
// after `setup` (ip commands) has built its adapters and routes; nothing is
// visible to, or sent to, any real network. Empty when such a namespace
// cannot be made here (no user namespaces, no ip tool).
std::optional<std::string> DefaultRouteIPv4In(const std::string& setup) {
  int answer[2];
  if (::pipe(answer) != 0) return std::nullopt;
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(answer[0]);
    constexpr int kCannot = 77;
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) ::_exit(kCannot);
    // Root inside the namespace, so the ip tool keeps its rights there.
    const auto write = [](const char* file, const std::string& text) {
      std::ofstream out(file);
      out << text;
      out.close();
      return !out.fail();
    };
    if (!write("/proc/self/setgroups", "deny") || !write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      ::_exit(kCannot);
    if (std::system(("exec >/dev/null 2>&1; " + setup).c_str()) != 0) ::_exit(kCannot);
    const std::string ip = DefaultRouteIPv4() + "\n";
    const bool sent = ::write(answer[1], ip.data(), ip.size()) == static_cast<ssize_t>(ip.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(answer[1]);
  std::string text;
  char buffer[64];
  for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(answer[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty() || text.back() != '\n') return std::nullopt;
  text.pop_back();
  return text;
}

// Two adapters with addresses, as with a VPN, a container bridge or a second
// card: the address is the one of the adapter that carries the default route,
// whichever is listed first, and there is none without a default route.
TEST(LocalAddress, TakesTheAdapterOfTheDefaultRoute) {
  const std::string twoAdapters =
      "ip link set lo up && "
      "ip link add first type veth peer name first-peer && ip addr add 10.9.8.7/24 dev first && "
      "ip link set first up && ip link set first-peer up && "
      "ip link add second type veth peer name second-peer && ip addr add 192.168.77.5/24 dev second && "
      "ip link set second up && ip link set second-peer up";
  const struct {
    const char* name;
    std::string setup;
    const char* expected;
  } cases[] = {
      {"only loopback", "ip link set lo up", ""},
      {"adapters up, no default route", twoAdapters, ""},
      {"default route on the second adapter", twoAdapters + " && ip route add default via 192.168.77.1",
       "192.168.77.5"},
      {"default route on the first adapter", twoAdapters + " && ip route add default via 10.9.8.1", "10.9.8.7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> ip = DefaultRouteIPv4In(c.setup);
    if (!ip) GTEST_SKIP() << "no private network namespace can be made here";
    EXPECT_EQ(*ip, c.expected);
  }
}
#endif

}  // namespace
}  // namespace velmaro
