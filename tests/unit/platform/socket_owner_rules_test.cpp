// How the Windows agent finds the account behind a loopback connection in the system's table of TCP
// sockets, and what it makes of it. The rules have no Windows dependency, so they run on Linux too.
#include "platform/windows/socket_owner_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace qf::platform {
namespace {

namespace ip = boost::asio::ip;
using Endpoint = ip::tcp::endpoint;

Endpoint at(const char* address, unsigned short port) {
  return {ip::make_address(address), port};
}

constexpr std::uint32_t kAgent = 100, kClient = 200, kStranger = 300;

// The table as the system gives it while a client of port 40000 talks to the agent: the agent's own end
// of the connection is there too, the other way round, and the client's port is also in use towards
// another server, by another program.
std::vector<OwnedSocket> tableWithAClient(const char* loopback) {
  Endpoint agent = at(loopback, 51337), client = at(loopback, 40000);
  return {
      {at(loopback, 51337), Endpoint(), kAgent},  // the listener
      {agent, client, kAgent},                    // the agent's end
      {client, at(loopback, 8080), kStranger},    // same client port, another server
      {client, agent, kClient},                   // the client's end
      {at(loopback, 8080), client, kStranger},
  };
}

TEST(SocketOwnerRules, TheClientsEndIsFoundByTheExactPairOfEndsInEitherFamily) {
  for (const char* loopback : {"127.0.0.1", "::1"}) {
    auto rows = tableWithAClient(loopback);
    EXPECT_EQ(clientOwner(rows, at(loopback, 51337), at(loopback, 40000)), kClient) << loopback;
    // A client port the table does not hold (the connection is gone) has no owner.
    EXPECT_EQ(clientOwner(rows, at(loopback, 51337), at(loopback, 40001)), std::nullopt) << loopback;
  }
  // An IPv4 connection is never matched against IPv6 rows that carry the same numbers.
  auto v6 = tableWithAClient("::1");
  EXPECT_EQ(clientOwner(v6, at("127.0.0.1", 51337), at("127.0.0.1", 40000)), std::nullopt);
}

TEST(SocketOwnerRules, TheOwnersAccountDecides) {
  struct Case {
    std::optional<std::uint32_t> pid;
    ProcessAccount account;
    PeerAccount expected;
  };
  const Case cases[] = {
      {kClient, ProcessAccount::same, PeerAccount::own},
      {kClient, ProcessAccount::other, PeerAccount::other},
      {kClient, ProcessAccount::denied, PeerAccount::other},  // not even to be looked at: not ours
      {kClient, ProcessAccount::gone, PeerAccount::unknown},  // it ended since it connected
      {0, ProcessAccount::same, PeerAccount::unknown},        // no process owns the socket
      {std::nullopt, ProcessAccount::same, PeerAccount::unknown},
  };
  for (const auto& c : cases) {
    std::vector<std::uint32_t> asked;
    auto accountOf = [&](std::uint32_t pid) {
      asked.push_back(pid);
      return c.account;
    };
    EXPECT_EQ(judgeOwner(c.pid, accountOf), c.expected) << (c.pid ? *c.pid : -1) << " " << int(c.account);
    // Owner 0 is no process: its account is never asked for (the system would answer for its idle process).
    EXPECT_EQ(asked, c.pid && *c.pid ? std::vector<std::uint32_t>{*c.pid} : std::vector<std::uint32_t>{});
  }
}

TEST(SocketOwnerRules, TheHolderOfTheAgentsPortIsItsListener) {
  Endpoint agent = at("127.0.0.1", 51337);
  std::vector<OwnedSocket> listeners = {
      {at("127.0.0.1", 8080), Endpoint(), kStranger},
      {at("::", 51337), Endpoint(), kStranger},
      {at("127.0.0.1", 51337), Endpoint(), kClient},
  };
  EXPECT_EQ(listenerOwner(listeners, agent), kClient);
  // One listening on every IPv4 address holds the port as well.
  std::vector<OwnedSocket> wildcard = {{at("0.0.0.0", 51337), Endpoint(), kStranger}};
  EXPECT_EQ(listenerOwner(wildcard, agent), kStranger);
  // Another loopback address, another family or another port does not.
  std::vector<OwnedSocket> others = {{at("127.0.0.2", 51337), Endpoint(), kStranger},
                                     {at("::", 51337), Endpoint(), kStranger},
                                     {at("127.0.0.1", 51338), Endpoint(), kStranger}};
  EXPECT_EQ(listenerOwner(others, agent), std::nullopt);
}

}  // namespace
}  // namespace qf::platform
