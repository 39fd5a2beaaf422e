#include "core/ip_text.h"

#include <gtest/gtest.h>

#include "core/ipv4.h"

namespace qf {
namespace {

TEST(ParseIP, AcceptsStandardFormsOnly) {
  for (std::string ok :
       {"0.0.0.0", "192.168.1.20", "255.255.255.255", "::", "::1", "fd00::", "FD00::1:2", "1:2:3:4:5:6:7:8",
        "1:2:3:4:5:6:7::", "::ffff:192.168.1.5", "64:ff9b::10.0.0.1", "1:2:3:4:5:6:1.2.3.4"})
    EXPECT_TRUE(parseIP(ok)) << ok;
  for (std::string bad :
       {"", "192.168.001.020", "192.168.1", "192.168.1.256", " 192.168.1.1", "1.2.3.4 ", "1.2.3.4.5",
        "::1%eth0", "fe80::1%1", "1:2:3:4:5:6:7:8:9", "1::2::3", ":1:2",
        "1:2:", "12345::", "1:2:3:4:5:6:7:1.2.3.4", "::ffff:1.2.3", "a.b.c.d", "1:2:3:4:5:6:7:8::"})
    EXPECT_FALSE(parseIP(bad)) << bad;
}

TEST(ParseIP, MappedFormCountsAsIPv4) {
  auto mapped = parseIP("::ffff:192.168.1.5");
  ASSERT_TRUE(mapped);
  EXPECT_TRUE(mapped->isV4Form());
  EXPECT_FALSE(mapped->dotted);
  EXPECT_EQ(Ipv4(mapped->v4()).text(), "192.168.1.5");
  EXPECT_FALSE(parseIP("fd00::1")->isV4Form());
}

TEST(ParseCIDR, PrefixRules) {
  EXPECT_EQ(parseCIDR("192.168.1.0/024")->bits, 24);
  EXPECT_EQ(parseCIDR("fd00::/120")->bits, 120);
  EXPECT_EQ(parseCIDR("::ffff:192.168.1.0/120")->bits, 120);
  for (std::string bad : {"192.168.1.5", "192.168.1.0/33", "192.168.1.0/+24", "192.168.1.0/ 24",
                          "192.168.1.0/", "192.168.1.0/24 ", "::ffff:1.2.3.4/129", "fe80::1%eth0/64"}) {
    auto r = parseCIDR(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().text, "invalid CIDR address: " + bad);
  }
}

}  // namespace
}  // namespace qf
