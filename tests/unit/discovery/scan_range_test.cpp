#include "discovery/scan_range.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qf {
namespace {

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
  EXPECT_TRUE(std::is_sorted(slash24->begin(), slash24->end(),
                             [](const std::string& a, const std::string& b) { return ipLess(a, b); }));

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

TEST(IPInCIDR, FamilyAndMaskedBits) {
  struct Case {
    const char* ip;
    const char* cidr;
    bool inside;
  };
  const Case cases[] = {
      {"192.168.1.0", "192.168.1.0/24", true},
      {"192.168.1.255", "192.168.1.0/24", true},
      {"192.168.1.42", "192.168.1.77/24", true},
      {"192.168.2.1", "192.168.1.0/24", false},
      {"192.168.1.130", "192.168.1.128/26", true},
      {"192.168.1.127", "192.168.1.128/26", false},
      {"192.168.1.5", "192.168.1.0/33", false},
      {"::ffff:192.168.1.5", "192.168.1.0/24", true},
      {"192.168.1.5", "::ffff:192.168.1.0/120", true},
      {"192.168.2.5", "::ffff:192.168.1.0/120", false},
      {"192.168.1.5", "::/80", false},  // the network :: is IPv6
      {"fd00::1", "192.168.1.0/24", false},
      {"fd00::1", "fd00::/120", true},
      {"fd00::1:1", "fd00::/120", false},
      {"192.168.1.5", "fd00::/120", false},
      {"192.168.01.5", "192.168.1.0/24", false},
      {"", "192.168.1.0/24", false},
      {"192.168.1.5", "", false},
      {"1.2.3.4", "0.0.0.0/0", true},
  };
  for (const auto& c : cases) EXPECT_EQ(ipInCIDR(c.ip, c.cidr), c.inside) << c.ip << " in " << c.cidr;
}

TEST(IPLess, NumericForIPv4TextOrderOtherwise) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  const Case cases[] = {
      {"192.168.1.2", "192.168.1.10", true},
      {"192.168.1.10", "192.168.1.2", false},
      {"192.168.1.2", "192.168.1.2", false},
      {"9.255.255.255", "10.0.0.0", true},
      {"10.0.0.2", "10.0.1.1", true},
      {"::ffff:192.168.1.2", "192.168.1.10", true},  // mapped text compares by its octets
      {"192.168.1.10", "::ffff:192.168.1.2", false},
      {"10.0.0.1", "abc", true},  // text order
      {"abc", "10.0.0.1", false},
      {"fd00::2", "fd00::10", false},   // IPv6: text order, "2" > "1"
      {"10.0.0.1", "10.0.0.1x", true},  // a proper prefix is less
      {"", "1.2.3.4", true},
  };
  for (const auto& c : cases) EXPECT_EQ(ipLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

}  // namespace
}  // namespace qf
