// Merges, labels, saves and lists running at once; built under ThreadSanitizer in CI.
#include <boost/json/parse.hpp>
#include <thread>

#include "agent/origins.h"
#include "api/routes.h"
#include "http/guard.h"
#include "registry/registry.h"
#include "registry_fixture.h"
#include "support/test_server.h"

namespace qf::test {
namespace {

std::string macOf(int n) {
  char buf[18];
  std::snprintf(buf, sizeof buf, "02:00:00:00:%02X:%02X", (n >> 8) & 0xFF, n & 0xFF);
  return buf;
}

bool sortedByLastSeen(const boost::json::array& list) {
  std::string previous = "\xFF";
  for (const auto& v : list) {
    const auto& o = v.as_object();
    std::string seen = o.contains("lastSeen") ? std::string(o.at("lastSeen").as_string()) : "";
    if (seen > previous) return false;
    previous = seen;
  }
  return true;
}

class RegistryConcurrency : public RegistryTest {};

TEST_F(RegistryConcurrency, MergesLabelsSavesAndListsEndWithTheLastSnapshot) {
  TestServer server(makeAgentHandler(*agent, allowedOrigins()));
  constexpr int kScanners = 4, kMerges = 150, kLabellers = 2, kLabels = 15;
  std::vector<std::thread> threads;
  for (int t = 0; t < kScanners; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kMerges; ++i) {
        Device d;
        d.MAC = macOf(i % 50 + (i % 2) * t * 100);  // half the devices are seen by every scanner
        d.IP = "10.0." + std::to_string(t) + "." + std::to_string(i % 250);
        agent->devices().applyPersistence(d);
        if (d.SeenCount < 1 || d.LastSeen.empty()) ADD_FAILURE() << "merge lost its result";
        if (i % 10 == 9) agent->devices().saveDevices();
      }
      agent->devices().saveDevices();
    });
  }
  for (int t = 0; t < kLabellers; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLabels; ++i) {
        std::string body =
            R"({"mac":")" + macOf(i) + R"(","userLabel":"L)" + std::to_string(t) + R"(","known":true})";
        EXPECT_EQ(request(server.port(), "POST", "/api/device/label", {}, body).status, 200);
        Response list = request(server.port(), "GET", "/api/devices");
        EXPECT_EQ(list.status, 200);
        EXPECT_TRUE(sortedByLastSeen(boost::json::parse(list.body).as_array()));
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < 50; ++i) {
      auto list = agent->devices().devicesByLastSeen();
      for (size_t k = 1; k < list.size(); ++k)
        if (list[k - 1].LastSeen < list[k].LastSeen) ADD_FAILURE() << "list out of order";
    }
  });
  for (auto& th : threads) th.join();

  const DeviceMap devices = agent->devices().copyDevices();
  std::int64_t sightings = 0;
  for (const auto& [key, record] : devices) sightings += record.SeenCount;
  EXPECT_EQ(sightings, kScanners * kMerges);
  for (int i = 0; i < kLabels; ++i) EXPECT_TRUE(devices.at("mac:" + macOf(i)).Known);
  // Every thread's last change was followed by a save of its own, so the file holds the final state.
  EXPECT_EQ(readText(devicesFile()), encodeDevices(devices));
}

}  // namespace
}  // namespace qf::test
