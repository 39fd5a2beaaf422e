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

std::optional<std::uint32_t> pidOf(const std::optional<OwnedSocket>& row) {
  return row ? std::optional(row->ownerPid) : std::nullopt;
}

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
    EXPECT_EQ(pidOf(clientSocket(rows, at(loopback, 51337), at(loopback, 40000))), kClient) << loopback;
    // A client port the table does not hold (the connection is gone) has no owner.
    EXPECT_EQ(pidOf(clientSocket(rows, at(loopback, 51337), at(loopback, 40001))), std::nullopt) << loopback;
  }
  // An IPv4 connection is never matched against IPv6 rows that carry the same numbers.
  auto v6 = tableWithAClient("::1");
  EXPECT_EQ(pidOf(clientSocket(v6, at("127.0.0.1", 51337), at("127.0.0.1", 40000))), std::nullopt);
}

TEST(SocketOwnerRules, TheOwnersAccountDecides) {
  struct Case {
    std::optional<std::uint32_t> pid;
    ProcessAccount account;
    PeerAccount client, listener;  // judged as a client's socket, and as a listener's
  };
  const Case cases[] = {
      {kClient, ProcessAccount::same, PeerAccount::own, PeerAccount::own},
      {kClient, ProcessAccount::other, PeerAccount::other, PeerAccount::other},
      {kClient, ProcessAccount::denied, PeerAccount::other, PeerAccount::other},  // not even to be looked at
      {kClient, ProcessAccount::gone, PeerAccount::unknown, PeerAccount::unknown},  // it ended since
      // The system's own web server serves the machine's pages; the system is no client of the user's.
      {kClient, ProcessAccount::system, PeerAccount::other, PeerAccount::own},
      {0, ProcessAccount::same, PeerAccount::unknown, PeerAccount::unknown},  // no process owns the socket
      {std::nullopt, ProcessAccount::same, PeerAccount::unknown, PeerAccount::unknown},
  };
  for (const auto& c : cases) {
    for (bool listener : {false, true}) {
      std::vector<std::uint32_t> asked;
      auto processOf = [&](std::uint32_t pid) {
        asked.push_back(pid);
        return ProcessFacts{c.account, 0};
      };
      std::optional<OwnedSocket> socket;
      if (c.pid) socket = OwnedSocket{at("127.0.0.1", 40000), at("127.0.0.1", 51337), *c.pid, 0};
      EXPECT_EQ(judgeOwner(socket, processOf, listener), listener ? c.listener : c.client)
          << (c.pid ? *c.pid : -1) << " " << int(c.account) << " " << listener;
      // Owner 0 is no process: its account is never asked for (the system would answer for its idle
      // process).
      EXPECT_EQ(asked, c.pid && *c.pid ? std::vector<std::uint32_t>{*c.pid} : std::vector<std::uint32_t>{});
    }
  }
}

// A process started after the socket was made cannot be its owner: the owner ended and its number was
// given to a new process, perhaps of the user's own account. A time the system does not give (Wine
// gives none) proves nothing, so the account alone decides then.
TEST(SocketOwnerRules, AProcessYoungerThanItsSocketHasReusedTheOwnersNumber) {
  constexpr std::uint64_t kSocketMade = 133'000'000'000'000'000;
  struct Case {
    std::uint64_t socketMade, processStarted;
    ProcessAccount account;
    PeerAccount client, listener;
  };
  const Case cases[] = {
      {kSocketMade, kSocketMade - 10'000'000, ProcessAccount::same, PeerAccount::own, PeerAccount::own},
      {kSocketMade, kSocketMade, ProcessAccount::same, PeerAccount::own, PeerAccount::own},
      {kSocketMade, kSocketMade + 1, ProcessAccount::same, PeerAccount::other, PeerAccount::other},
      {kSocketMade, kSocketMade + 1, ProcessAccount::system, PeerAccount::other, PeerAccount::other},
      {kSocketMade, kSocketMade + 1, ProcessAccount::gone, PeerAccount::unknown, PeerAccount::unknown},
      {0, kSocketMade, ProcessAccount::same, PeerAccount::own, PeerAccount::own},
      {kSocketMade, 0, ProcessAccount::same, PeerAccount::own, PeerAccount::own},
      {0, 0, ProcessAccount::other, PeerAccount::other, PeerAccount::other},
  };
  for (const auto& c : cases) {
    OwnedSocket socket{at("::1", 40000), at("::1", 51337), kClient, c.socketMade};
    auto processOf = [&](std::uint32_t) { return ProcessFacts{c.account, c.processStarted}; };
    EXPECT_EQ(judgeOwner(socket, processOf, false), c.client) << c.socketMade << " " << c.processStarted;
    EXPECT_EQ(judgeOwner(socket, processOf, true), c.listener) << c.socketMade << " " << c.processStarted;
  }
}

TEST(SocketOwnerRules, TheHolderOfTheAgentsPortIsItsListener) {
  Endpoint agent = at("127.0.0.1", 51337);
  std::vector<OwnedSocket> listeners = {
      {at("127.0.0.1", 8080), Endpoint(), kStranger},
      {at("::", 51337), Endpoint(), kStranger},
      {at("127.0.0.1", 51337), Endpoint(), kClient},
  };
  EXPECT_EQ(pidOf(listenerSocket(listeners, agent)), kClient);
  // One listening on every IPv4 address holds the port as well.
  std::vector<OwnedSocket> wildcard = {{at("0.0.0.0", 51337), Endpoint(), kStranger}};
  EXPECT_EQ(pidOf(listenerSocket(wildcard, agent)), kStranger);
  // Another loopback address, another family or another port does not.
  std::vector<OwnedSocket> others = {{at("127.0.0.2", 51337), Endpoint(), kStranger},
                                     {at("::", 51337), Endpoint(), kStranger},
                                     {at("127.0.0.1", 51338), Endpoint(), kStranger}};
  EXPECT_EQ(pidOf(listenerSocket(others, agent)), std::nullopt);
}

// The listeners a browser reaches for a page of 127.0.0.1 or of localhost on one port.
TEST(SocketOwnerRules, TheListenersOfALocalPage) {
  std::vector<OwnedSocket> listeners = {
      {at("127.0.0.1", 8080), Endpoint(), 1}, {at("0.0.0.0", 8080), Endpoint(), 2},
      {at("::", 8080), Endpoint(), 3},        {at("::1", 8080), Endpoint(), 4},
      {at("127.0.0.2", 8080), Endpoint(), 5}, {at("::ffff:127.0.0.1", 8080), Endpoint(), 6},
      {at("10.0.0.5", 8080), Endpoint(), 7},  {at("127.0.0.1", 8081), Endpoint(), 8},
  };
  auto pids = [&](bool ipv6Loopback) {
    std::vector<std::uint32_t> out;
    for (const auto& row : loopbackListenerSockets(listeners, 8080, ipv6Loopback))
      out.push_back(row.ownerPid);
    return out;
  };
  EXPECT_EQ(pids(false), (std::vector<std::uint32_t>{1, 2, 3, 6}));
  EXPECT_EQ(pids(true), (std::vector<std::uint32_t>{1, 2, 3, 4, 6}));
}

}  // namespace
}  // namespace qf::platform
