// Whether a refused bind met a port that Windows keeps for itself, judged from the error and the system's
// listeners. The rule has no Windows dependency, so it runs on Linux too.
#include "platform/windows/reserved_port.h"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <string>
#include <vector>

namespace qf::platform {
namespace {

namespace ip = boost::asio::ip;
namespace error = boost::asio::error;
using Endpoint = ip::tcp::endpoint;

OwnedSocket listener(const char* address, unsigned short port) {
  return {{ip::make_address(address), port}, Endpoint(), 42};
}

TEST(ReservedPort, OnlyARefusalForWantOfRightsWithNoListenerOnThePortIsAReservation) {
  struct Case {
    std::string what;
    boost::system::error_code error;
    std::vector<OwnedSocket> listeners;
    bool reserved;
  };
  const std::vector<OwnedSocket> others = {listener("0.0.0.0", 135), listener("127.0.0.1", 51338),
                                           listener("::", 445)};
  const Case cases[] = {
      {"refused, nothing listens", error::access_denied, {}, true},
      {"refused, only other ports listen", error::access_denied, others, true},
      {"refused, a program listens on the address",
       error::access_denied,
       {listener("127.0.0.1", 51337)},
       false},
      {"refused, a program listens on every IPv4 address",
       error::access_denied,
       {listener("0.0.0.0", 51337)},
       false},
      {"refused, a program listens on every IPv6 address (may hold IPv4 too)",
       error::access_denied,
       {listener("::", 51337)},
       false},
      {"refused, a program listens on another address",
       error::access_denied,
       {listener("192.168.1.5", 51337)},
       false},
      {"in use, nothing listens", error::address_in_use, {}, false},
      {"no such family", error::address_family_not_supported, {}, false},
      {"no error", {}, {}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reservedPortRefusal(c.error, c.listeners, 51337), c.reserved) << c.what;
}

}  // namespace
}  // namespace qf::platform
