#pragma once
// The system's IPv4 neighbour (ARP) table as text: one entry per line, the address before the MAC.
#include <boost/asio/awaitable.hpp>
#include <string>

#include "core/result.h"

namespace qf::platform {

// Only entries whose MAC is known: an address still being resolved, or that failed to resolve, is
// left out, so a host that is not there never looks like a device. An error when the table cannot
// be read.
boost::asio::awaitable<Result<std::string>> arpListing();

}  // namespace qf::platform
