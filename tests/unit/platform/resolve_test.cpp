// Reverse lookups of the loopback address only, which the hosts file names: no query leaves the machine.
#include "platform/resolve.h"

#include <gtest/gtest.h>

namespace qf::platform {
namespace {

TEST(ReverseLookup, NamesTheLoopbackAddress) {
  auto names = reverseLookup("127.0.0.1");
  ASSERT_TRUE(names) << names.error().text;
  ASSERT_EQ(names->size(), 1u);
  EXPECT_EQ(names->front(), "localhost");
}

// Refused before any lookup, with the text as given.
TEST(ReverseLookup, RefusesWhatIsNoAddress) {
  for (std::string bad : {"localhost", "", "::g", "127.0.0.1%lo"}) {
    auto names = reverseLookup(bad);
    ASSERT_FALSE(names) << bad;
    EXPECT_EQ(names.error().text, "lookup " + bad + ": not an IP address");
  }
}

}  // namespace
}  // namespace qf::platform
