#if !defined(_WIN32)
#include "platform/posix/proc_arp.h"

#include <gtest/gtest.h>

#include "discovery/arp_map.h"
#include "support/ipv4_literal.h"

namespace qf::platform {
namespace {

using test::operator""_ip;
using S = NeighbourState;

TEST(ProcArp, RowsCarryTheStateTheFlagsGive) {
  const std::string listing =
      "IP address       HW type     Flags       HW address            Mask     Device\n"
      "10.77.0.1        0x1         0x2         98:9b:cb:4c:00:01     *        lan0\n"
      "10.77.0.99       0x1         0x0         00:00:00:00:00:00     *        lan0\n"
      "10.77.0.40       0x1         0x0         44:47:cc:4c:00:28     *        lan0\n"  // failed, old MAC
                                                                                        // kept
      "10.77.0.7        0x1         0x6         02:00:00:00:00:07     *        lan0\n"  // permanent
      "10.77.0.8        0x1         0x2         00:00:00:00:00:00     *        lan0\n"
      "10.77.0.255      0x1         0x2         ff:ff:ff:ff:ff:ff     *        lan0\n"
      "garbage line\n"
      "10.77.0.9        0x1         0xZ         02:00:00:00:00:09     *        lan0\n"
      "10.77.0.11       0x20        0x2         80:00:00:48:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0a:0b:0c"
      "  *  ib0\n"  // not an Ethernet address
      "010.77.0.12      0x1         0x2         02:00:00:00:00:0c     *        lan0\n"
      "10.77.0.60       0x1         0x2         DC:A6:32:4C:00:3C     *        lan0";  // no final line end
  const std::vector<Neighbour> rows = {
      {"10.77.0.1"_ip, {0x98, 0x9b, 0xcb, 0x4c, 0x00, 0x01}, S::Resolved},
      {"10.77.0.99"_ip, {}, S::Unresolved},
      {"10.77.0.40"_ip, {0x44, 0x47, 0xcc, 0x4c, 0x00, 0x28}, S::Unresolved},
      {"10.77.0.7"_ip, {0x02, 0, 0, 0, 0, 0x07}, S::Permanent},
      {"10.77.0.8"_ip, {}, S::Resolved},
      {"10.77.0.255"_ip, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, S::Resolved},
      {"10.77.0.60"_ip, {0xdc, 0xa6, 0x32, 0x4c, 0x00, 0x3c}, S::Resolved},
  };
  auto got = procArpRows(listing);
  EXPECT_EQ(got, rows);

  // Only the rows with a known MAC count.
  std::erase_if(got, [](const Neighbour& n) { return !macKnown(n); });
  EXPECT_EQ(arpMapOf(got), (ArpMap{{"10.77.0.1"_ip, "98:9B:CB:4C:00:01"},
                                   {"10.77.0.7"_ip, "02:00:00:00:00:07"},
                                   {"10.77.0.60"_ip, "DC:A6:32:4C:00:3C"}}));
}

}  // namespace
}  // namespace qf::platform
#endif
