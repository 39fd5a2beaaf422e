#if !defined(_WIN32)
#include "platform/posix/proc_arp.h"

#include <gtest/gtest.h>

namespace qf::platform {
namespace {

TEST(ProcArp, OnlyResolvedEntriesRemain) {
  const std::string listing =
      "IP address       HW type     Flags       HW address            Mask     Device\n"
      "10.77.0.1        0x1         0x2         98:9b:cb:4c:00:01     *        lan0\n"
      "10.77.0.99       0x1         0x0         00:00:00:00:00:00     *        lan0\n"
      "10.77.0.40       0x1         0x0         44:47:cc:4c:00:28     *        lan0\n"  // failed, old MAC
                                                                                        // kept
      "10.77.0.7        0x1         0x6         02:00:00:00:00:07     *        lan0\n"  // permanent
      "10.77.0.8        0x1         0x2         00:00:00:00:00:00     *        lan0\n"
      "garbage line\n"
      "10.77.0.9        0x1         0xZ         02:00:00:00:00:09     *        lan0";
  EXPECT_EQ(completeArpEntries(listing),
            "10.77.0.1        0x1         0x2         98:9b:cb:4c:00:01     *        lan0\n"
            "10.77.0.7        0x1         0x6         02:00:00:00:00:07     *        lan0\n");
}

}  // namespace
}  // namespace qf::platform
#endif
