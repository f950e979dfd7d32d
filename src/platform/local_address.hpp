#pragma once
// This computer's own IPv4 address, as the phone on the same network sees it.
#include <array>
#include <cstdint>
#include <string>

namespace velmaro {

// The IPv4 address of the interface that carries the default route, in dotted
// form, or "" when there is none (no network, no default route, only
// loopback). A UDP socket is "connected" to a public address so that the
// system picks the outgoing interface; a UDP connect sends nothing, so no
// packet ever leaves the computer.
std::string DefaultRouteIPv4();

// Four address bytes in network order as "a.b.c.d".
std::string FormatIPv4(const std::array<uint8_t, 4>& bytes);

}  // namespace velmaro
