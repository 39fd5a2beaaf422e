// Runs inside the namespace that interfaces_netns.sh lays out. getifaddrs serves as the reference: the
// listing must give what it gives for every interface that has an IP address, in the same order.
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "discovery/local_networks.h"
#include "platform/interfaces.h"

namespace qf {
namespace {

std::vector<std::uint8_t> bytesOf(const sockaddr* sa) {
  if (sa && sa->sa_family == AF_INET) {
    const auto* b =
        reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in*>(sa)->sin_addr);
    return {b, b + 4};
  }
  if (sa && sa->sa_family == AF_INET6) {
    const auto* b =
        reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr);
    return {b, b + 16};
  }
  return {};
}

// One line an interface: name, flags and every address with its mask, as hexadecimal bytes.
std::string describe(const std::vector<platform::NetInterface>& list) {
  std::string out;
  for (const auto& i : list) {
    if (i.addresses.empty()) continue;
    out += i.name + (i.up ? " up" : " down") + (i.loopback ? " loopback" : "") +
           (i.broadcast ? " broadcast" : "") + ":";
    for (const auto& a : i.addresses) {
      out += " ";
      for (auto b : a.ip) out += std::to_string(b) + ".";
      out += "/";
      for (auto b : a.mask) out += std::to_string(b) + ".";
    }
    out += "\n";
  }
  return out;
}

std::vector<platform::NetInterface> fromGetifaddrs() {
  ifaddrs* head = nullptr;
  if (::getifaddrs(&head) != 0) return {};
  std::vector<platform::NetInterface> out;
  for (const ifaddrs* ifa = head; ifa; ifa = ifa->ifa_next) {
    std::string name(ifa->ifa_name);
    name.resize(std::min(name.size(), name.find(':')));
    platform::NetInterface* itf = nullptr;
    for (auto& known : out)
      if (known.name == name) itf = &known;
    if (!itf) {
      itf = &out.emplace_back();
      itf->name = name;
      itf->up = (ifa->ifa_flags & IFF_UP) && (ifa->ifa_flags & IFF_RUNNING);  // operational
      itf->loopback = (ifa->ifa_flags & IFF_LOOPBACK) != 0;
      itf->broadcast = (ifa->ifa_flags & IFF_BROADCAST) && !(ifa->ifa_flags & IFF_POINTOPOINT);
    }
    auto ip = bytesOf(ifa->ifa_addr);
    if (!ip.empty())
      itf->addresses.push_back({platform::InterfaceAddress::Kind::Network, ip, bytesOf(ifa->ifa_netmask)});
  }
  ::freeifaddrs(head);
  return out;
}

TEST(InterfacesInNamespace, SameAsGetifaddrs) {
  auto list = platform::listInterfaces();
  ASSERT_TRUE(list) << list.error().text;
  std::string got = describe(*list);
  EXPECT_EQ(got, describe(fromGetifaddrs()));
  // The layout is there at all, or the comparison proves nothing.
  EXPECT_NE(got.find("qa0 up broadcast:"), std::string::npos) << got;
  EXPECT_NE(got.find("qe0 down broadcast:"), std::string::npos) << "up without a carrier is not up\n" << got;
  EXPECT_NE(got.find("lo up loopback:"), std::string::npos) << got;
}

TEST(InterfacesInNamespace, PrivateNetworksOfUpInterfacesOnly) {
  auto list = platform::listInterfaces();
  ASSERT_TRUE(list) << list.error().text;
  // The links left out are there, or leaving them out proves nothing.
  EXPECT_NE(describe(*list).find("qb0 down broadcast:"), std::string::npos) << describe(*list);
  EXPECT_NE(describe(*list).find("qe0 down broadcast:"), std::string::npos) << describe(*list);
  EXPECT_NE(describe(*list).find("qt0 down:"), std::string::npos) << "a tun is no broadcast link\n"
                                                                  << describe(*list);
  std::string got;
  for (const auto& n : systemLocalNetworks())
    got += n.Name + " " + n.IP.text() + " " + n.CIDR + " " + n.ScanCIDR + "\n";
  // The script names in QF_FIRST_NETWORK the link whose networks come first: the cheapest default
  // route's.
  const char* first = std::getenv("QF_FIRST_NETWORK");
  ASSERT_NE(first, nullptr) << "the script names the link in QF_FIRST_NETWORK";
  const std::string qc = "qc0 192.168.77.1 192.168.77.1/8 192.168.77.0/24\n";
  const std::string qa =
      "qa0 192.168.50.10 192.168.50.10/26 192.168.50.0/26\n"
      "qa0 10.9.8.7 10.9.8.7/24 10.9.8.0/24\n"
      "qa0 172.16.5.5 172.16.5.5/24 172.16.5.0/24\n";
  EXPECT_EQ(got, std::string(first) == "qc0" ? qc + qa : qa + qc);
}

// The script lays out routes that look like a default one and are not (another table's, IPv6's, a
// half of the address space) beside the real ones, and names in QF_DEFAULT_ROUTE the links that the
// main table's IPv4 default routes leave through, in name order, each with its cheapest route's
// priority after a colon.
TEST(InterfacesInNamespace, DefaultRouteOfTheMainTableOnly) {
  auto list = platform::listInterfaces();
  ASSERT_TRUE(list) << list.error().text;
  std::set<std::string> names;  // in name order, whatever the kernel's order of the links
  for (const auto& i : *list)
    if (i.defaultRouteMetric) names.insert(i.name + ":" + std::to_string(*i.defaultRouteMetric));
  std::string got;
  for (const auto& name : names) got += (got.empty() ? "" : " ") + name;
  const char* want = std::getenv("QF_DEFAULT_ROUTE");
  ASSERT_NE(want, nullptr) << "the script names the links in QF_DEFAULT_ROUTE";
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace qf

int main(int argc, char** argv) {
  if (!std::getenv("QF_IFACES_NETNS")) {
    // Only ever started by the script: elsewhere the layout it checks is missing, which is a failure.
    std::puts("FAIL: not in the namespace tests/netns/interfaces_netns.sh lays out (run through it)");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
