// Taking in a devices.json read late: how each field of an older record meets the live one.
#include "registry/device_merge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "json/writer.h"

namespace qf {
namespace {

std::string text(const PersistedDevice& d) {
  json::Writer w;
  writeJson(w, d);
  return w.take();
}

TEST(MergeLoadedDevices, EachFieldUnderOneKey) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* what;
    PersistedDevice older, live, merged;
  } cases[] = {
      {"live sightings only: the label, mark and first time are the older ones",
       {"AA:BB:CC:DD:EE:01", "10.0.0.1", "Box", true, "2024-01-01T00:00:00Z", "2024-01-02T00:00:00Z", 3},
       {"AA:BB:CC:DD:EE:01", "10.0.0.7", "", false, "2024-06-01T00:00:00Z", "2024-06-02T00:00:00Z", 2},
       {"AA:BB:CC:DD:EE:01", "10.0.0.7", "Box", true, "2024-01-01T00:00:00Z", "2024-06-02T00:00:00Z", 5}},
      {"a mark set since the start carries its blank label with it",
       {"", "10.0.0.2", "Imprimante", false, "2024-01-01T00:00:00Z", "", 1},
       {"", "", "", true, "2024-06-01T00:00:00Z", "", 0},
       {"", "10.0.0.2", "", true, "2024-01-01T00:00:00Z", "", 1}},
      {"a label set since the start carries its mark with it",
       {"", "", "Box", true, "", "2024-01-02T00:00:00Z", 0},
       {"", "", "Routeur", false, "2024-06-01T00:00:00Z", "", 0},
       {"", "", "Routeur", false, "2024-06-01T00:00:00Z", "2024-01-02T00:00:00Z", 0}},
      {"counts wrap at the top of the range",
       {"", "", "", false, "", "", kMax},
       {"", "", "", false, "", "", 1},
       {"", "", "", false, "", "", kMin}},
  };
  for (const auto& c : cases) {
    DeviceMap live{{"k", c.live}, {"only-live", c.live}};
    mergeLoadedDevices(live, DeviceMap{{"k", c.older}, {"only-older", c.older}});
    ASSERT_EQ(live.size(), 3u) << c.what;
    EXPECT_EQ(text(live.at("k")), text(c.merged)) << c.what;
    EXPECT_EQ(text(live.at("only-live")), text(c.live)) << c.what;
    EXPECT_EQ(text(live.at("only-older")), text(c.older)) << c.what;
  }
}

}  // namespace
}  // namespace qf
