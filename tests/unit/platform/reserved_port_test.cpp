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

// A connection whose own end is `local`; owner 0 is what the table gives for one winding down.
OwnedSocket connection(const char* local, unsigned short port, const char* remote, unsigned short remotePort,
                       std::uint32_t owner) {
  return {{ip::make_address(local), port}, {ip::make_address(remote), remotePort}, owner};
}

TEST(ReservedPort, OnlyARefusalForWantOfRightsWithNoSocketOnThePortIsAReservation) {
  struct Case {
    std::string what;
    boost::system::error_code error;
    std::vector<OwnedSocket> sockets;
    bool reserved;
  };
  const std::vector<OwnedSocket> others = {listener("0.0.0.0", 135), listener("127.0.0.1", 51338),
                                           listener("::", 445),
                                           // a client of a server on that port elsewhere: its own end is not
                                           connection("192.168.1.5", 50000, "192.168.1.9", 51337, 42)};
  const Case cases[] = {
      {"refused, no socket at all", error::access_denied, {}, true},
      {"refused, sockets on other ports only", error::access_denied, others, true},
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
      {"refused, another account's connection made from the port",
       error::access_denied,
       {connection("127.0.0.1", 51337, "127.0.0.1", 8080, 4242)},
       false},
      {"refused, a connection of the port winding down, no owner any more",
       error::access_denied,
       {connection("::1", 51337, "::1", 50123, 0)},
       false},
      {"in use, no socket", error::address_in_use, {}, false},
      {"no such family", error::address_family_not_supported, {}, false},
      {"no error", {}, {}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reservedPortRefusal(c.error, std::span<const OwnedSocket>(c.sockets), 51337), c.reserved)
        << c.what;
}

// A table the system did not give shows nothing: the refusal is then reported as it came.
TEST(ReservedPort, ATableThatCannotBeReadIsNoReservation) {
  EXPECT_FALSE(reservedPortRefusal(error::access_denied, std::nullopt, 51337));
}

}  // namespace
}  // namespace qf::platform
