#include "platform/windows/arp_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "discovery/arp_map.h"
#include "support/ipv4_literal.h"

namespace qf::platform {
namespace {

using test::operator""_ip;

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs pairsOf(std::string_view text) {
  Pairs out;
  for (const auto& p : findArpPairs(text)) out.emplace_back(p.ip, p.mac);
  return out;
}

TEST(ArpText, PairsFollowTheMatchingRules) {
  struct Case {
    const char* what;
    std::string text;
    Pairs want;
  } cases[] = {
      {"blanks and a word around",
       "  192.168.1.1     aa-bb-cc-dd-ee-ff     dynamic",
       {{"192.168.1.1", "aa-bb-cc-dd-ee-ff"}}},
      {"octets are greedy", "192.168.1.100 aa:bb:cc:dd:ee:ff", {{"192.168.1.100", "aa:bb:cc:dd:ee:ff"}}},
      {"no octet range check", "300.1.2.3 AA-BB-CC-DD-EE-FF", {{"300.1.2.3", "AA-BB-CC-DD-EE-FF"}}},
      {"no word boundary: starts where four octets fit",
       "x1234.5.6.7 aa-bb-cc-dd-ee-ff",
       {{"234.5.6.7", "aa-bb-cc-dd-ee-ff"}}},
      {"mixed separators and case", "10.0.0.1 aA:bB-Cc:dd-EE:ff", {{"10.0.0.1", "aA:bB-Cc:dd-EE:ff"}}},
      {"the MAC may follow the address directly",
       "10.0.0.12-34-56-78-9a-bc-de",
       {{"10.0.0.12", "34-56-78-9a-bc-de"}}},
      {"the last octet gives back a digit the MAC needs",
       "1.2.3.45b:cc:dd:ee:ff:00",
       {{"1.2.3.4", "5b:cc:dd:ee:ff:00"}}},
      {"nearest MAC-like token, even inside a longer token",
       "10.0.0.1 0aa-bb-cc-dd-ee-ff0",
       {{"10.0.0.1", "aa-bb-cc-dd-ee-ff"}}},
      {"leftmost address wins, search resumes after the MAC",
       "10.0.0.1 10.0.0.2 aa-bb-cc-dd-ee-ff 11-22-33-44-55-66",
       {{"10.0.0.1", "aa-bb-cc-dd-ee-ff"}}},
      {"two pairs on one line",
       "10.0.0.1 aa-bb-cc-dd-ee-ff 10.0.0.2 11-22-33-44-55-66",
       {{"10.0.0.1", "aa-bb-cc-dd-ee-ff"}, {"10.0.0.2", "11-22-33-44-55-66"}}},
      {"a MAC on the next line does not pair", "10.0.0.1 incomplete\naa-bb-cc-dd-ee-ff\n", {}},
      {"CR is an ordinary character",
       "10.0.0.1\r aa-bb-cc-dd-ee-ff\r\n",
       {{"10.0.0.1", "aa-bb-cc-dd-ee-ff"}}},
      {"five and a half pairs are no MAC", "10.0.0.1 aa-bb-cc-dd-ee-f", {}},
      {"dots are no separators", "10.0.0.1 aabb.ccdd.eeff", {}},
      {"three octets are no address", "10.0.1 aa-bb-cc-dd-ee-ff", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(pairsOf(c.text), c.want) << c.what;
}

TEST(ArpText, WindowsListingWithInterfaceSections) {
  const std::string listing =
      "\r\nInterface: 192.168.1.10 --- 0xb\r\n"
      "  Internet Address      Physical Address      Type\r\n"
      "  192.168.1.1           aa-bb-cc-dd-ee-ff     dynamic   \r\n"
      "  192.168.1.100         00-11-22-33-44-55     dynamic   \r\n"
      "  192.168.1.255         ff-ff-ff-ff-ff-ff     static    \r\n"
      "  192.168.1.77          00-00-00-00-00-00     invalid   \r\n"
      "  224.0.0.22            01-00-5e-00-00-16     static    \r\n"
      "  192.168.01.78         00-11-22-33-44-56     dynamic   \r\n"
      "\r\nInterface: 10.0.0.5 --- 0x4\r\n"
      "  Internet Address      Physical Address      Type\r\n"
      "  10.0.0.1              11-22-33-44-55-66     dynamic   \r\n"
      "  192.168.1.1           aa-bb-cc-dd-ee-00     dynamic   \r\n";
  using S = NeighbourState;
  const std::vector<Neighbour> rows = {
      {"192.168.1.1"_ip, {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}, S::Resolved},
      {"192.168.1.100"_ip, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, S::Resolved},
      {"192.168.1.255"_ip, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, S::Resolved},
      {"192.168.1.77"_ip, {}, S::Unresolved},  // listed with the all-zero MAC: nobody answered
      {"224.0.0.22"_ip, {0x01, 0x00, 0x5e, 0x00, 0x00, 0x16}, S::Resolved},
      // the address with a leading zero names no address; the interfaces' headers carry no MAC
      {"10.0.0.1"_ip, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, S::Resolved},
      {"192.168.1.1"_ip, {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0x00}, S::Resolved},
  };
  auto got = neighboursFromArpText(listing);
  EXPECT_EQ(got, rows);

  // What the scan makes of them once the rows without a known MAC are left out.
  std::erase_if(got, [](const Neighbour& n) { return !macKnown(n); });
  ArpMap want = {
      {"10.0.0.1"_ip, "11:22:33:44:55:66"},
      {"192.168.1.1"_ip, "AA:BB:CC:DD:EE:00"},  // the later interface section wins
      {"192.168.1.100"_ip, "00:11:22:33:44:55"},
      {"224.0.0.22"_ip, "01:00:5E:00:00:16"},  // multicast stays; the broadcast entry does not
  };
  EXPECT_EQ(arpMapOf(got), want);
}

TEST(ArpText, LongLineWithoutMacIsReadInOnePass) {
  std::string text;
  for (int i = 0; i < 50000; ++i) text += "10.1.2.3 ";  // 450 kB of addresses and no MAC
  text += "\n10.0.0.7 aa-bb-cc-dd-ee-07\n";
  EXPECT_EQ(pairsOf(text), (Pairs{{"10.0.0.7", "aa-bb-cc-dd-ee-07"}}));
}

TEST(ArpText, EmptyOrMacFreeTextGivesNothing) {
  EXPECT_TRUE(neighboursFromArpText("").empty());
  EXPECT_TRUE(neighboursFromArpText("No ARP Entries Found.\r\n").empty());
}

}  // namespace
}  // namespace qf::platform
