#include "core/ipv4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace qf {
namespace {

TEST(Ipv4, ReadsStrictDottedDecimalAndWritesItBack) {
  struct Case {
    const char* text;
    std::uint32_t value;
  } good[] = {
      {"0.0.0.0", 0},           {"255.255.255.255", 0xffffffff}, {"192.168.1.20", 0xc0a80114},
      {"10.0.0.1", 0x0a000001}, {"1.2.3.4", 0x01020304},         {"100.200.10.0", 0x64c80a00},
  };
  for (const auto& c : good) {
    auto a = Ipv4::parse(c.text);
    ASSERT_TRUE(a) << c.text;
    EXPECT_EQ(a->value(), c.value) << c.text;
    EXPECT_EQ(a->text(), c.text);
  }
  for (const char* bad :
       {"",          "1.2.3",    "1.2.3.4.",   "1.2.3.4.5", ".1.2.3",         "1..2.3",     "256.0.0.1",
        "1.2.3.256", "01.2.3.4", "1.2.3.00",   "1.2.3.0x1", " 1.2.3.4",       "1.2.3.4 ",   "1.2.3.4\n",
        "1.2.3.-4",  "+1.2.3.4", "1.2.3.1000", "a.b.c.d",   "::ffff:1.2.3.4", "1.2.3.4/24", "4294967295"})
    EXPECT_FALSE(Ipv4::parse(bad)) << bad;
  EXPECT_FALSE(Ipv4::parse(std::string_view("1.2.3.4\0", 8)));
}

TEST(Ipv4, OrderedAsNumbersAndHashable) {
  std::vector<Ipv4> list = {Ipv4(192, 168, 1, 10), Ipv4(9, 255, 255, 255), Ipv4(192, 168, 1, 2),
                            Ipv4(10, 0, 0, 0),     Ipv4(10, 0, 1, 1),      Ipv4(10, 0, 0, 2)};
  std::sort(list.begin(), list.end());
  std::vector<std::string> texts;
  for (auto a : list) texts.push_back(a.text());
  EXPECT_EQ(texts, (std::vector<std::string>{"9.255.255.255", "10.0.0.0", "10.0.0.2", "10.0.1.1",
                                             "192.168.1.2", "192.168.1.10"}));
  std::unordered_set<Ipv4> set(list.begin(), list.end());
  set.insert(Ipv4(10, 0, 0, 2));
  EXPECT_EQ(set.size(), list.size());
  EXPECT_EQ(Ipv4(std::array<std::uint8_t, 4>{10, 0, 0, 2}).octets(),
            (std::array<std::uint8_t, 4>{10, 0, 0, 2}));
}

TEST(Ipv4Range, ClearsHostBitsAndTestsMembership) {
  struct Case {
    Ipv4 address;
    int bits;
    const char* text;
    Ipv4 probe;
    bool inside;
  } cases[] = {
      {Ipv4(192, 168, 1, 77), 24, "192.168.1.0/24", Ipv4(192, 168, 1, 42), true},
      {Ipv4(192, 168, 1, 0), 24, "192.168.1.0/24", Ipv4(192, 168, 1, 255), true},
      {Ipv4(192, 168, 1, 0), 24, "192.168.1.0/24", Ipv4(192, 168, 2, 1), false},
      {Ipv4(192, 168, 1, 130), 26, "192.168.1.128/26", Ipv4(192, 168, 1, 130), true},
      {Ipv4(192, 168, 1, 130), 26, "192.168.1.128/26", Ipv4(192, 168, 1, 127), false},
      {Ipv4(172, 31, 255, 1), 12, "172.16.0.0/12", Ipv4(172, 16, 0, 0), true},
      {Ipv4(172, 31, 255, 1), 12, "172.16.0.0/12", Ipv4(172, 32, 0, 0), false},
      {Ipv4(1, 2, 3, 4), 0, "0.0.0.0/0", Ipv4(255, 255, 255, 255), true},
      {Ipv4(1, 2, 3, 4), 32, "1.2.3.4/32", Ipv4(1, 2, 3, 4), true},
      {Ipv4(1, 2, 3, 4), 32, "1.2.3.4/32", Ipv4(1, 2, 3, 5), false},
  };
  for (const auto& c : cases) {
    auto range = Ipv4Range::around(c.address, c.bits);
    EXPECT_EQ(range.text(), c.text);
    EXPECT_EQ(range.contains(c.probe), c.inside) << c.probe.text() << " in " << c.text;
  }
}

}  // namespace
}  // namespace qf
