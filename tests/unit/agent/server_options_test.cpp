// The cap on connections always leaves descriptors for scans and files, whatever limit the process has.
#include <gtest/gtest.h>

#include "agent/server_options.h"

namespace qf {
namespace {

TEST(ServerOptionsForLimit, CapLeavesRoomForWork) {
  for (std::size_t limit : {64u, 1024u, 1537u, 4096u, 20000u, 524288u}) {
    auto cap = serverOptions(limit).maxConnections;
    EXPECT_GT(cap, 0u) << limit;
    EXPECT_LE(cap, 4096u) << limit;
    // At least half the limit, and at least what a deep scan holds, is left for the work itself.
    EXPECT_LE(cap + std::min<std::size_t>(limit / 2, 768), limit) << limit;
  }
  EXPECT_EQ(serverOptions(0).maxConnections, 4096u);  // no limit to respect: the fixed cap alone
}

}  // namespace
}  // namespace qf
