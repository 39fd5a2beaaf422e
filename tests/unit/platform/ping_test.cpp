// Echo requests go to the loopback address only.
#include "platform/ping.h"

#include <gtest/gtest.h>

#include "support/run_await.h"

namespace qf::platform {
namespace {

Status ping(PingMethod method, std::string ip, CancelPtr cancel = nullptr) {
  return test::runAwait(pingOnce(method, std::move(cancel), std::move(ip)));
}

TEST(Ping, BothMethodsReachLoopback) {
  // Where this process may not open an ICMP socket, the echo method falls back to the command.
  for (auto method : {PingMethod::SystemCommand, PingMethod::EchoSocket}) {
    auto st = ping(method, "127.0.0.1");
    EXPECT_TRUE(st.ok()) << st.error().text;
  }
}

TEST(Ping, RefusesWhatIsNotAnIPv4TextOrCancelled) {
  auto cancel = CancelToken::make();
  cancel->cancel();
  for (auto method : {PingMethod::SystemCommand, PingMethod::EchoSocket}) {
    for (const char* bad : {"-c", "127.000.0.1", "::1", "localhost", ""})
      EXPECT_FALSE(ping(method, bad).ok()) << bad;
    EXPECT_FALSE(ping(method, "127.0.0.1", cancel).ok());
  }
}

}  // namespace
}  // namespace qf::platform
