#pragma once
// Which listening sockets a browser may reach when a page names a loopback host: the sockets whose
// owner is the page's author.
#include <boost/asio/ip/address.hpp>

namespace qf::platform {

// Whether a socket listening on `address` takes connections to 127.0.0.1, or with `ipv6Loopback` (the
// name localhost, which browsers also try as ::1) to ::1. A socket on every IPv6 address counts for
// 127.0.0.1 too: unless it was made IPv6-only, it takes IPv4 connections as well.
bool browserReaches(const boost::asio::ip::address& address, bool ipv6Loopback);

}  // namespace qf::platform
