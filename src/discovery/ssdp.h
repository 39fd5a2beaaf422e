#pragma once
// SSDP discovery: one M-SEARCH for every target to the multicast group, then the Server and Location
// of every host that answers before one deadline.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "discovery/sources.h"

namespace qf {

// The UPnP discovery request for all targets: six CR LF lines, 94 bytes.
inline constexpr std::string_view kSsdpSearch =
    "M-SEARCH * HTTP/1.1\r\n"
    "HOST: 239.255.255.250:1900\r\n"
    "MAN: \"ssdp:discover\"\r\n"
    "MX: 1\r\n"
    "ST: ssdp:all\r\n"
    "\r\n";

// "server location" of one answer, trimmed; empty when the datagram carries neither header. Header
// names count in any letter case, with white space before them but none before the colon; the last
// line of each kind wins.
std::string ssdpText(std::string_view datagram);

// Sends the search from an unbound IPv4 UDP socket and gathers answers until `wait` has passed since
// the start (one deadline for the whole collection). With `via`, an address of this computer, the
// search leaves through that address's interface (IP_MULTICAST_IF); without it, or when the system
// refuses that address, along the route the system picks for the group. Never fails: an empty or
// partial map instead.
boost::asio::awaitable<SsdpMap> discoverSSDP(std::chrono::nanoseconds wait, std::optional<Ipv4> via);

}  // namespace qf
