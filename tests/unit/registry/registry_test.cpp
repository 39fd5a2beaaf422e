// The registry operations on a device map of the test's own: no agent, no files.
#include <gtest/gtest.h>

#include <regex>

#include "core/wall_time.h"
#include "registry/registry.h"

namespace qf {
namespace {

const std::string M = "AA:BB:CC:DD:EE:01";

bool isStamp(const std::string& s) {
  static const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))");
  return std::regex_match(s, stamp);
}

class RegistryOps : public ::testing::Test {
 protected:
  Device seen(std::string mac, std::string ip) {
    Device d;
    d.MAC = std::move(mac);
    d.IP = std::move(ip);
    registry::applyPersistence(devices, d, formatTime(WallTime::now()));
    return d;
  }
  void label(const std::string& key, std::string_view mac, std::string_view ip, std::string_view text,
             bool known, const std::string& now = formatTime(WallTime::now())) {
    registry::applyLabel(devices, key, mac, ip, text, known, now);
  }
  PersistedDevice record(const std::string& key) {
    auto it = devices.find(key);
    if (it == devices.end()) ADD_FAILURE() << "no record under " << key;
    return it == devices.end() ? PersistedDevice{} : it->second;
  }

  DeviceMap devices;
};

TEST_F(RegistryOps, FirstSightingThenMoveToAnotherAddress) {
  Device d = seen(M, "192.168.1.10");
  PersistedDevice r = record("mac:" + M);
  EXPECT_EQ(r.MAC, M);
  EXPECT_EQ(r.IP, "192.168.1.10");
  EXPECT_TRUE(isStamp(r.FirstSeen)) << r.FirstSeen;
  EXPECT_EQ(r.LastSeen, r.FirstSeen);
  EXPECT_EQ(r.SeenCount, 1);
  EXPECT_EQ(d.FirstSeen, r.FirstSeen);
  EXPECT_EQ(d.LastSeen, r.LastSeen);
  EXPECT_EQ(d.SeenCount, 1);
  EXPECT_EQ(d.UserLabel, "");
  EXPECT_FALSE(d.Known);
  EXPECT_EQ(d.Type, "Appareil");  // nothing else of the device is touched

  d = seen(M, "192.168.1.77");
  PersistedDevice moved = record("mac:" + M);
  EXPECT_EQ(moved.IP, "192.168.1.77");
  EXPECT_EQ(moved.SeenCount, 2);
  EXPECT_EQ(moved.FirstSeen, r.FirstSeen);
  EXPECT_GE(moved.LastSeen, r.LastSeen);
  EXPECT_EQ(d.SeenCount, 2);
  EXPECT_EQ(devices.size(), 1u);
}

TEST_F(RegistryOps, AddressKeyThenMACKeyMakesASecondRecord) {
  seen("", "192.168.1.20");
  label("ip:192.168.1.20", "", "192.168.1.20", "Imprimante", true);
  Device d = seen(M, "192.168.1.20");
  EXPECT_EQ(d.SeenCount, 1);
  EXPECT_EQ(d.UserLabel, "");
  EXPECT_FALSE(d.Known);
  PersistedDevice byIP = record("ip:192.168.1.20");
  EXPECT_EQ(byIP.MAC, "");
  EXPECT_EQ(byIP.SeenCount, 1);
  EXPECT_EQ(byIP.UserLabel, "Imprimante");
  EXPECT_EQ(record("mac:" + M).SeenCount, 1);
}

TEST_F(RegistryOps, TwoAddressesWithOneMACShareTheRecord) {
  seen(M, "10.0.0.5");
  seen(M, "10.0.0.6");
  EXPECT_EQ(devices.size(), 1u);
  EXPECT_EQ(record("mac:" + M).SeenCount, 2);
  EXPECT_EQ(record("mac:" + M).IP, "10.0.0.6");
}

TEST_F(RegistryOps, RelabelKeepsSightingsAndBlankLabelRemovesIt) {
  seen(M, "10.0.0.9");
  PersistedDevice before = record("mac:" + M);
  // Labelled later than seen, so that a label stamping the sighting times would show.
  const std::string later = "2099-01-01T00:00:00Z";
  label("mac:" + M, M, " 10.0.0.99 ", "NAS", true, later);
  label("mac:" + M, M, "", " \u3000 ", false, later);
  PersistedDevice r = record("mac:" + M);
  EXPECT_EQ(r.UserLabel, "");
  EXPECT_FALSE(r.Known);
  EXPECT_EQ(r.IP, "");  // a label by MAC alone leaves no address until the next sighting
  EXPECT_EQ(r.FirstSeen, before.FirstSeen);
  EXPECT_EQ(r.LastSeen, before.LastSeen);
  EXPECT_EQ(r.SeenCount, 1);
  // Under an address key the stored MAC is whatever the request normalises to: empty here.
  label("ip:10.0.0.3", "not-a-mac", "10.0.0.3", "x", false);
  EXPECT_EQ(record("ip:10.0.0.3").MAC, "");
}

TEST(RegistryOrder, MostRecentlySeenFirst) {
  std::vector<PersistedDevice> records{{.IP = "a", .LastSeen = "2024-01-01T00:00:00Z"},
                                       {.IP = "b", .LastSeen = ""},
                                       {.IP = "c", .LastSeen = "2024-03-01T00:00:00Z"},
                                       {.IP = "d", .LastSeen = "2024-02-01T00:00:00+01:00"}};
  std::string order;
  for (const auto& r : registry::byLastSeen(std::move(records))) order += r.IP;
  EXPECT_EQ(order, "cdab");
}

}  // namespace
}  // namespace qf
