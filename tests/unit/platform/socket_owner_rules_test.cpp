// How the Windows agent finds the account behind a loopback connection in the system's table of TCP
// sockets, and what it makes of it. The rules have no Windows dependency, so they run on Linux too.
#include "platform/windows/socket_owner_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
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

// What the rule is told by a system whose table never changes.
OpenedProcess openedAs(ProcessAccount account) {
  return {account, nullptr};
}
bool tableUnchanged(const OwnedSocket&) {
  return true;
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
      auto open = [&](std::uint32_t pid, std::uint32_t) {
        asked.push_back(pid);
        return openedAs(c.account);
      };
      std::optional<OwnedSocket> socket;
      if (c.pid) socket = OwnedSocket{at("127.0.0.1", 40000), at("127.0.0.1", 51337), *c.pid};
      EXPECT_EQ(judgeOwner(socket, open, tableUnchanged, listener), listener ? c.listener : c.client)
          << (c.pid ? *c.pid : -1) << " " << int(c.account) << " " << listener;
      // Owner 0 is no process: its account is never asked for (the system would answer for its idle
      // process).
      EXPECT_EQ(asked, c.pid && *c.pid ? std::vector<std::uint32_t>{*c.pid} : std::vector<std::uint32_t>{});
    }
  }
}

// A small Windows for the owner's number: processes of accounts, a number given to a new process only
// once no process has it and no handle holds it, the table of sockets, and a wall clock that tells the
// start of each process and the making of each socket, and that the user may set back.
class FakeWindows {
 public:
  struct Process {
    ProcessAccount account;
    bool elevated = false;  // opened by a program of its account with the limited query right only
    std::int64_t started = 0;
  };

  std::uint32_t start(ProcessAccount account, bool elevated = false) {
    std::uint32_t pid = 200;
    while (processes_.count(pid) || handles_.count(pid)) pid += 4;
    processes_[pid] = {account, elevated, clock};
    return pid;
  }
  std::int64_t startedAt(std::uint32_t pid) const { return processes_.at(pid).started; }
  OwnedSocket connect(std::uint32_t pid, unsigned short port) {
    OwnedSocket socket{at("127.0.0.1", port), at("127.0.0.1", 51337), pid};
    table_.push_back(socket);
    made_[port] = clock;
    return socket;
  }
  // The process ends, and its sockets with it.
  void end(std::uint32_t pid) {
    processes_.erase(pid);
    std::erase_if(table_, [pid](const OwnedSocket& s) { return s.ownerPid == pid; });
  }
  std::int64_t madeAt(unsigned short port) const { return made_.at(port); }

  OpenedProcess open(std::uint32_t pid, std::uint32_t rights) {
    auto p = processes_.find(pid);
    if (p == processes_.end()) return {ProcessAccount::gone, nullptr};
    if (p->second.elevated && rights != kQueryLimitedRight) return {ProcessAccount::denied, nullptr};
    ++handles_[pid];
    return {p->second.account, std::shared_ptr<const void>(this, [this, pid](const void*) {
              if (--handles_[pid] == 0) handles_.erase(pid);
            })};
  }
  bool stillThere(const OwnedSocket& socket) {
    if (betweenOpenAndRecheck) std::exchange(betweenOpenAndRecheck, nullptr)();
    return tableHolds(table_, socket);
  }
  PeerAccount judge(const OwnedSocket& socket) {
    return judgeOwner(
        socket, [this](std::uint32_t pid, std::uint32_t rights) { return open(pid, rights); },
        [this](const OwnedSocket& s) { return stillThere(s); });
  }

  std::int64_t clock = 1000;
  std::function<void()> betweenOpenAndRecheck;  // what happens while the rule holds the process

 private:
  std::map<std::uint32_t, Process> processes_;
  std::map<std::uint32_t, int> handles_;
  std::vector<OwnedSocket> table_;
  std::map<unsigned short, std::int64_t> made_;
};

// After a time sync, a resumed virtual machine or a dual boot, the clock may stand before the start of
// a program that keeps running: its sockets made since look older than itself.
TEST(SocketOwnerRules, AClockSetBackLeavesTheUsersBrowserTheirs) {
  FakeWindows windows;
  std::uint32_t browser = windows.start(ProcessAccount::same);
  windows.clock -= 3600;
  OwnedSocket socket = windows.connect(browser, 40000);
  ASSERT_LT(windows.madeAt(40000), windows.startedAt(browser));
  EXPECT_EQ(windows.judge(socket), PeerAccount::own);
}

// Microsoft documents that a program may open the elevated programs of its own account with the
// limited query right alone: a page opened from an elevated tool is still the user's.
TEST(SocketOwnerRules, TheUsersElevatedProgramsStayTheirs) {
  FakeWindows windows;
  OwnedSocket socket = windows.connect(windows.start(ProcessAccount::same, true), 40000);
  EXPECT_EQ(windows.judge(socket), PeerAccount::own);
  // Another account's program may not be opened at all.
  OwnedSocket stranger = windows.connect(windows.start(ProcessAccount::denied), 40001);
  EXPECT_EQ(windows.judge(stranger), PeerAccount::other);
}

// The owner ends between the first reading of the table and the opening of its number, and the number
// goes to a new program of the user's: that program must not answer for a socket that was not its own.
TEST(SocketOwnerRules, ANumberGivenToANewProcessDoesNotAnswerForTheOldOnesSocket) {
  FakeWindows windows;
  std::uint32_t stranger = windows.start(ProcessAccount::other);
  OwnedSocket socket = windows.connect(stranger, 40000);
  windows.end(stranger);
  ASSERT_EQ(windows.start(ProcessAccount::same), stranger);
  EXPECT_EQ(windows.judge(socket), PeerAccount::unknown);

  // While the rule reads the table again it holds the owner open: the owner may end meanwhile, but its
  // number goes to no new process.
  FakeWindows held;
  std::uint32_t owner = held.start(ProcessAccount::same);
  OwnedSocket own = held.connect(owner, 40001);
  held.betweenOpenAndRecheck = [&] {
    held.end(owner);
    EXPECT_NE(held.start(ProcessAccount::other), owner);
  };
  EXPECT_EQ(held.judge(own), PeerAccount::unknown);  // its socket went with it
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
