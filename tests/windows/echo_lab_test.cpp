// The Windows neighbour sources against the lab's real peers, under Wine inside the lab's agent
// namespace (tests/windows/lab_wine.sh starts the wine server there). Refuses to start anywhere else,
// so it never sends a packet from the machine's own namespace.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <set>
#include <string>

#include "core/cancel.h"
#include "platform/ping.h"
#include "support/lab_peers.h"
#include "support/run_await.h"

namespace qf {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::runAwait;

class LabEcho : public test::LabSourcesTest {
 protected:
  LabEcho() : LabSourcesTest(8) {}
};

TEST_F(LabEcho, TheEchoInterfaceTellsLiveFromSilentHosts) {
  ASSERT_EQ(platform::choosePingMethod(), platform::PingMethod::EchoSocket);
  for (int live : {1, 20, 50})
    EXPECT_TRUE(runAwait(sources->pingOnce(nullptr, test::labHost(live))).ok()) << live;
  // .60 drops echo requests but answers ARP; nothing is at .99.
  for (int silent : {60, 99}) {
    auto st = runAwait(sources->pingOnce(nullptr, test::labHost(silent)));
    ASSERT_FALSE(st.ok()) << silent;
    EXPECT_EQ(st.error().text, "no echo reply") << silent;
  }
}

TEST_F(LabEcho, CancellingEndsAPendingEcho) {
  auto cancel = CancelToken::make();
  asio::io_context io;
  std::optional<Status> st;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { st = co_await sources->pingOnce(cancel, test::labHost(99)); },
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
  // The 248 silent addresses were pinged too: unresolved, they must not appear; nor may the multicast
  // entries Wine adds, which lie outside the lab's range.
  auto table = runAwait(sources->arpTable());
  std::erase_if(table, [](const auto& e) { return !Ipv4Range{test::labHost(0), 24}.contains(e.first); });
  EXPECT_EQ(table, test::labPeerTable());
}

}  // namespace
}  // namespace qf

int main(int argc, char** argv) {
  return qf::test::runLabTests(argc, argv, "tests/windows/lab_wine.sh");
}
