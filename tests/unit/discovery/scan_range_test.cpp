#include "discovery/scan_range.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qf {
namespace {

// The hosts of the range a text names, as texts.
Result<std::vector<std::string>> hostsForCIDR(std::string_view cidr) {
  auto range = sweepRange(cidr);
  if (!range) return range.error();
  std::vector<std::string> out;
  for (auto host : hostsOf(*range)) out.push_back(host.text());
  return out;
}

TEST(SafePrivateCIDR, AdmitsOnlySmallPrivateDottedRanges) {
  struct Case {
    const char* cidr;
    bool admitted;
  };
  const Case cases[] = {
      {"192.168.1.0/24", true},
      {"192.168.1.77/24", true},  // host bits are allowed
      {"10.1.2.3/30", true},
      {"172.31.255.0/24", true},
      {"172.16.0.0/28", true},
      {"192.168.1.0/024", true},
      {"192.168.1.0/0000000000024", true},  // leading zeros in any number
      {"192.168.1.0/31", false},
      {"192.168.1.0/32", false},
      {"192.168.0.0/23", false},
      {"192.168.0.0/16", false},
      {"172.15.0.0/24", false},
      {"172.32.0.0/24", false},
      {"8.8.8.0/24", false},
      {"169.254.1.0/24", false},
      {"100.64.0.0/24", false},
      {"192.168.1.5", false},
      {"192.168.1.0/24 ", false},
      {" 192.168.1.0/24", false},
      {"192.168.001.0/24", false},
      {"192.168.1.0/+24", false},
      {"192.168.1.0/33", false},
      {"192.168.1.0/99999999999999999999", false},
      {"192.168.1.0/", false},
      {"::ffff:192.168.1.0/120", false},  // mapped: its mask is 128 bits long
      {"fd00::/120", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(safePrivateCIDR(c.cidr), c.admitted) << c.cidr;
}

TEST(HostsForCIDR, ListsHostsInAscendingOrder) {
  auto slash24 = hostsForCIDR("192.168.1.0/24");
  ASSERT_TRUE(slash24);
  ASSERT_EQ(slash24->size(), 254u);
  EXPECT_EQ(slash24->front(), "192.168.1.1");
  EXPECT_EQ((*slash24)[9], "192.168.1.10");
  EXPECT_EQ(slash24->back(), "192.168.1.254");
  auto hosts = hostsOf(*sweepRange("192.168.1.0/24"));
  EXPECT_TRUE(std::is_sorted(hosts.begin(), hosts.end()));

  EXPECT_EQ(*hostsForCIDR("10.1.2.3/30"), (std::vector<std::string>{"10.1.2.1", "10.1.2.2"}));
  EXPECT_EQ(*hostsForCIDR("192.168.1.77/26"), *hostsForCIDR("192.168.1.64/26"));
  EXPECT_EQ(hostsForCIDR("192.168.1.200/26")->back(), "192.168.1.254");
  EXPECT_EQ(hostsForCIDR("192.168.1.0/024")->size(), 254u);
  // Not admitted for a scan, yet no error: simply no hosts.
  for (const char* tiny : {"192.168.1.0/31", "192.168.1.0/32"}) {
    auto r = hostsForCIDR(tiny);
    ASSERT_TRUE(r) << tiny;
    EXPECT_TRUE(r->empty()) << tiny;
  }
  // The list does not look at privacy, only at size.
  EXPECT_EQ(hostsForCIDR("8.8.8.0/29")->size(), 6u);
}

TEST(SweepRange, ClearsTheHostBits) {
  EXPECT_EQ(*sweepRange("192.168.1.77/26"), (Ipv4Range{Ipv4(192, 168, 1, 64), 26}));
  EXPECT_EQ(*sweepRange("10.1.2.3/024"), (Ipv4Range{Ipv4(10, 1, 2, 0), 24}));
  EXPECT_EQ(*sweepRange("10.1.2.3/32"), (Ipv4Range{Ipv4(10, 1, 2, 3), 32}));
  EXPECT_TRUE(hostsOf(Ipv4Range{Ipv4(10, 0, 0, 0), 8}).empty());  // never more than 254 hosts
}

TEST(HostsForCIDR, RefusalTexts) {
  for (const char* wide : {"192.168.0.0/23", "10.0.0.0/8", "::ffff:192.168.1.0/120", "fd00::/120"}) {
    auto r = hostsForCIDR(wide);
    ASSERT_FALSE(r) << wide;
    EXPECT_EQ(r.error().text, "reseau trop large") << wide;
  }
  for (const char* bad : {"192.168.1.5", "192.168.1.0/33", "192.168.001.0/24", "fe80::1%eth0/64", "x"}) {
    auto r = hostsForCIDR(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().text, std::string("invalid CIDR address: ") + bad);
  }
}

}  // namespace
}  // namespace qf
