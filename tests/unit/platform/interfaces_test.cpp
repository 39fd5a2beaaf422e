#include "platform/interfaces.h"

#include <gtest/gtest.h>

#include "discovery/local_networks.h"

namespace qf {
namespace {

using Kind = platform::InterfaceAddress::Kind;

// Every network namespace has its loopback interface; reading it sends nothing anywhere.
TEST(PlatformInterfaces, ListsLoopbackWithFlagsAndMaskedAddress) {
  auto list = platform::listInterfaces();
  ASSERT_TRUE(list) << list.error().text;
  const platform::NetInterface* lo = nullptr;
  for (const auto& i : *list)
    if (i.loopback) lo = &i;
  ASSERT_NE(lo, nullptr);
  EXPECT_EQ(lo->name, "lo");
  bool found = false;
  for (const auto& a : lo->addresses)
    if (a.kind == Kind::Network && a.ip == std::vector<std::uint8_t>{127, 0, 0, 1}) {
      found = true;
      EXPECT_EQ(a.mask, (std::vector<std::uint8_t>{255, 0, 0, 0}));
    }
  if (lo->up) EXPECT_TRUE(found) << "an up loopback interface has 127.0.0.1/8";
  for (const auto& n : systemLocalNetworks()) EXPECT_NE(n.Name, lo->name);
}

}  // namespace
}  // namespace qf
