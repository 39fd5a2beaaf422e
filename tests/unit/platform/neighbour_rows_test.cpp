// The rules that turn IP Helper's neighbour rows and echo replies into evidence; the same rules hold
// on every build, so they run on Linux too.
#include "platform/windows/neighbour_rows.h"

#include <gtest/gtest.h>

#include <vector>

#include "discovery/arp_map.h"
#include "support/ipv4_literal.h"

namespace qf::platform {
namespace {

using State = SystemNeighbourState;
using test::operator""_ip;

NeighbourRow row(std::array<std::uint8_t, 4> ip, std::vector<std::uint8_t> mac,
                 State state = State::Reachable, bool unreachable = false) {
  NeighbourRow r;
  r.ip = ip;
  std::copy(mac.begin(), mac.end(), r.mac.begin());
  r.macLength = mac.size();
  r.state = state;
  r.unreachable = unreachable;
  return r;
}

ArpMap mapOf(const std::vector<NeighbourRow>& rows) {
  return arpMapOf(knownNeighbours(rows));
}

const std::vector<std::uint8_t> kMac{0x98, 0x9b, 0xcb, 0x4c, 0x00, 0x01};

TEST(NeighbourRows, KeepsOnlyRowsThatNameAReachableSixByteMac) {
  struct Case {
    const char* what;
    NeighbourRow row;
    bool kept;
  };
  auto v6 = row({10, 77, 0, 1}, kMac);
  v6.ipv4 = false;
  const Case cases[] = {
      {"reachable", row({10, 77, 0, 1}, kMac, State::Reachable), true},
      {"stale", row({10, 77, 0, 1}, kMac, State::Stale), true},
      {"probe", row({10, 77, 0, 1}, kMac, State::Probe), true},
      {"delay", row({10, 77, 0, 1}, kMac, State::Delay), true},
      {"permanent", row({10, 77, 0, 1}, kMac, State::Permanent), true},
      {"state unreachable", row({10, 77, 0, 1}, kMac, State::Unreachable), false},
      {"incomplete", row({10, 77, 0, 1}, kMac, State::Incomplete), false},
      {"flagged unreachable though stale", row({10, 77, 0, 1}, kMac, State::Stale, true), false},
      {"all-zero MAC", row({10, 77, 0, 99}, {0, 0, 0, 0, 0, 0}, State::Stale), false},
      {"broadcast MAC", row({10, 77, 0, 255}, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, State::Permanent), false},
      {"eight-byte address", row({10, 77, 0, 1}, {0x98, 0x9b, 0xcb, 0x4c, 0x00, 0x01, 0x02, 0x03}), false},
      {"no address", row({10, 77, 0, 1}, {}), false},
      {"IPv6 row", v6, false},
  };
  const ArpMap kept{{"10.77.0.1"_ip, "98:9B:CB:4C:00:01"}};
  for (const auto& c : cases) EXPECT_EQ(mapOf({c.row}), c.kept ? kept : ArpMap{}) << c.what;
}

TEST(NeighbourRows, StateSaysWhyARowIsLeftOut) {
  using S = NeighbourState;
  struct Case {
    const char* what;
    NeighbourRow row;
    S state;
  } cases[] = {
      {"reachable", row({10, 77, 0, 1}, kMac, State::Reachable), S::Resolved},
      {"stale", row({10, 77, 0, 1}, kMac, State::Stale), S::Resolved},
      {"probe", row({10, 77, 0, 1}, kMac, State::Probe), S::Resolved},
      {"delay", row({10, 77, 0, 1}, kMac, State::Delay), S::Resolved},
      {"permanent", row({10, 77, 0, 1}, kMac, State::Permanent), S::Permanent},
      {"unreachable", row({10, 77, 0, 1}, kMac, State::Unreachable), S::Unresolved},
      {"incomplete", row({10, 77, 0, 1}, kMac, State::Incomplete), S::Unresolved},
      {"flagged unreachable though stale", row({10, 77, 0, 1}, kMac, State::Stale, true), S::Unresolved},
  };
  for (const auto& c : cases) {
    auto n = neighbourOf(c.row);
    ASSERT_TRUE(n) << c.what;
    EXPECT_EQ(n->address, "10.77.0.1"_ip) << c.what;
    EXPECT_EQ(n->mac, (MacBytes{0x98, 0x9b, 0xcb, 0x4c, 0x00, 0x01})) << c.what;
    EXPECT_EQ(n->state, c.state) << c.what;
  }
}

TEST(NeighbourRows, MulticastStaysAndTheLaterRowForAnAddressWins) {
  auto got =
      mapOf({row({10, 77, 0, 1}, {0xaa, 0, 0, 0, 0, 1}), row({224, 0, 0, 22}, {1, 0, 0x5e, 0, 0, 0x16}),
             row({10, 77, 0, 1}, kMac), row({10, 77, 0, 1}, {0, 0, 0, 0, 0, 0}, State::Stale, true)});
  EXPECT_EQ(got, (ArpMap{{"10.77.0.1"_ip, "98:9B:CB:4C:00:01"}, {"224.0.0.22"_ip, "01:00:5E:00:00:16"}}));
}

TEST(NeighbourRows, ThousandsOfRowsInEveryState) {
  // 40 interfaces' worth of a /24 each: every state and both flags, IPv6 rows in between.
  std::vector<NeighbourRow> rows;
  ArpMap want;
  for (int iface = 0; iface < 40; ++iface) {
    for (int host = 1; host < 255; ++host) {
      auto ip = std::array<std::uint8_t, 4>{10, 77, static_cast<std::uint8_t>(host % 7),
                                            static_cast<std::uint8_t>(host)};
      auto state = static_cast<State>(host % 7);
      bool flagged = host % 11 == 0;
      std::vector<std::uint8_t> mac{
          0x02, 0, 0, static_cast<std::uint8_t>(iface), 0, static_cast<std::uint8_t>(host)};
      rows.push_back(row(ip, mac, state, flagged));
      auto v6 = row(ip, kMac);
      v6.ipv4 = false;
      rows.push_back(v6);
      if (!flagged && state != State::Unreachable && state != State::Incomplete) {
        char text[32];
        std::snprintf(text, sizeof text, "02:00:00:%02X:00:%02X", iface, host);
        want[Ipv4(ip)] = text;
      }
    }
  }
  ASSERT_GT(rows.size(), 20000u);
  EXPECT_EQ(mapOf(rows), want);
}

TEST(NeighbourRows, AnEchoCountsOnlyAsASuccessFromThePingedAddress) {
  const std::array<std::uint8_t, 4> target{10, 77, 0, 20}, own{10, 77, 0, 10};
  constexpr unsigned long kHostUnreachable = 11003, kTimedOut = 11010;
  struct Case {
    const char* what;
    std::vector<EchoReplyRow> replies;
    bool answered;
  };
  const Case cases[] = {
      {"no reply", {}, false},
      {"success from the target", {{target, kEchoSuccess}}, true},
      {"host unreachable from our own address", {{own, kHostUnreachable}}, false},
      {"success from another address", {{own, kEchoSuccess}}, false},
      {"error from the target", {{target, kTimedOut}}, false},
      {"an error report, then the target's reply", {{own, kHostUnreachable}, {target, kEchoSuccess}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(answeredBy(c.replies, target), c.answered) << c.what;
}

}  // namespace
}  // namespace qf::platform
