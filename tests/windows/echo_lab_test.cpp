// The Windows neighbour sources against the lab's real peers, under Wine inside the lab's agent
// namespace (tests/windows/lab_wine.sh starts the wine server there). Refuses to start anywhere else,
// so it never sends a packet from the machine's own namespace.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "agent/agent.h"
#include "discovery/local_networks.h"
#include "discovery/system_sources.h"
#include "platform/ping.h"
#include "support/run_await.h"

namespace qf {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::runAwait;

const std::string kNet = "10.77.0.";

bool insideLabAgent() {
  for (const auto& n : systemLocalNetworks())
    if (n.IP == kNet + "10") return true;
  return false;
}

class LabEcho : public ::testing::Test {
 protected:
  asio::thread_pool blocking{8};
  std::shared_ptr<ScanSources> sources = makeSystemSources(blocking);
  ~LabEcho() override { blocking.join(); }

  // Every host of the lab's /24, 64 at a time, as a scan's sweep does; the hosts that answered.
  std::set<std::string> sweep() {
    asio::io_context io;
    std::atomic<int> next{1};
    std::mutex mu;
    std::set<std::string> answered;
    for (int w = 0; w < 64; ++w)
      asio::co_spawn(
          io,
          [&]() -> asio::awaitable<void> {
            for (int h; (h = next++) <= 254;)
              if ((co_await sources->pingOnce(nullptr, kNet + std::to_string(h))).ok()) {
                std::lock_guard lock(mu);
                answered.insert(std::to_string(h));
              }
          },
          asio::detached);
    std::thread helper([&io] { io.run(); });
    io.run();
    helper.join();
    return answered;
  }
};

TEST_F(LabEcho, TheEchoInterfaceTellsLiveFromSilentHosts) {
  ASSERT_EQ(platform::choosePingMethod(), platform::PingMethod::EchoSocket);
  for (auto live : {"1", "20", "50"})
    EXPECT_TRUE(runAwait(sources->pingOnce(nullptr, kNet + live)).ok()) << live;
  // .60 drops echo requests but answers ARP; nothing is at .99.
  for (auto silent : {"60", "99"}) {
    auto st = runAwait(sources->pingOnce(nullptr, kNet + silent));
    ASSERT_FALSE(st.ok()) << silent;
    EXPECT_EQ(st.error().text, "no echo reply") << silent;
  }
}

TEST_F(LabEcho, CancellingEndsAPendingEcho) {
  auto cancel = CancelToken::make();
  asio::io_context io;
  std::optional<Status> st;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { st = co_await sources->pingOnce(cancel, kNet + "99"); },
      asio::detached);
  asio::steady_timer t(io, 50ms);
  t.async_wait([&](auto) { cancel->cancel(); });
  io.run();
  ASSERT_TRUE(st && !st->ok());
  EXPECT_EQ(st->error().text, "cancelled");
}

TEST_F(LabEcho, SweepsFindTheAnsweringPeersAndTheTableHoldsExactlyTheLabPeers) {
  // Repeated: the completions of thousands of echoes must never upset the process. Every round finds
  // exactly the five peers that answer echoes (.60 drops them) and this computer.
  const std::set<std::string> live = {"1", "10", "20", "30", "40", "50"};
  for (int round = 0; round < 5; ++round) EXPECT_EQ(sweep(), live) << "round " << round;
  ArpMap want = {{kNet + "1", "98:9B:CB:4C:00:01"},  {kNet + "20", "00:11:32:4C:00:14"},
                 {kNet + "30", "00:1B:A9:4C:00:1E"}, {kNet + "40", "44:47:CC:4C:00:28"},
                 {kNet + "50", "24:6F:28:4C:00:32"}, {kNet + "60", "DC:A6:32:4C:00:3C"}};
  // The 248 silent addresses were pinged too: unresolved, they must not appear; nor may the multicast
  // entries Wine adds, which lie outside the lab's range.
  auto table = runAwait(sources->arpTable());
  std::erase_if(table, [](const auto& e) { return !e.first.starts_with(kNet); });
  EXPECT_EQ(table, want);
}

}  // namespace
}  // namespace qf

int main(int argc, char** argv) {
  if (!qf::insideLabAgent()) {
    // Only ever started inside the lab: anywhere else the lab is missing, which is a failure.
    std::puts("FAIL: not inside the lab's agent namespace (run through tests/windows/lab_wine.sh)");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
