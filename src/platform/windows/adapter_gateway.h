#pragma once
// Whether an adapter of the IP Helper's list carries an IPv4 default route: Windows lists an adapter's
// default gateways with it when asked (GAA_FLAG_INCLUDE_GATEWAYS).
// winsock2.h must come before iphlpapi.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

namespace qf::platform {

// An IPv6 router alone does not count: the networks listed are IPv4 ones.
bool hasIPv4Gateway(const IP_ADAPTER_ADDRESSES& adapter);

}  // namespace qf::platform
