#pragma once
// What an adapter of the IP Helper's list says about the way out: whether it carries an IPv4 default
// route and at what cost, and whether it is a link many hosts share. Windows lists an adapter's default
// gateways with it when asked (GAA_FLAG_INCLUDE_GATEWAYS); the routes' metrics come from the routing
// table (GetIpForwardTable2).
// winsock2.h must come before iphlpapi.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <cstdint>
#include <optional>
#include <span>

namespace qf::platform {

// An IPv6 router alone does not count: the networks listed are IPv4 ones.
bool hasIPv4Gateway(const IP_ADAPTER_ADDRESSES& adapter);

// Ethernet and Wi-Fi adapters; a PPP adapter, a tunnel or a VPN's virtual adapter of another type is not.
bool isBroadcastType(IFTYPE type);

// The cost Windows weighs the adapter's cheapest IPv4 default route by: the route's metric plus the
// interface's. Without the routing table (it could not be read) an adapter with an IPv4 gateway counts
// with its interface metric alone; none when no IPv4 default route leaves through the adapter.
std::optional<std::uint32_t> defaultRouteMetric(const IP_ADAPTER_ADDRESSES& adapter,
                                                std::optional<std::span<const MIB_IPFORWARD_ROW2>> routes);

}  // namespace qf::platform
