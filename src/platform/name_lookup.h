#pragma once
// What each platform gives the one reverseLookup (resolve.cpp): a question to the system resolver about
// one socket address.
#include <boost/asio/ip/udp.hpp>
#include <string>

#include "core/result.h"

namespace qf::platform {

// The name the system resolver registers for the address; an error (its text without the address) when
// it has none or the lookup fails. Blocking.
Result<std::string> systemNameOf(const boost::asio::ip::udp::endpoint& address);

}  // namespace qf::platform
