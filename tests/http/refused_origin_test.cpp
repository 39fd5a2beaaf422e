// A page on a refused origin can change nothing: no scan, no label, no import. Each observation is
// also shown to catch the change an admitted origin makes, so a blind observation cannot pass.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "agent/origins.h"
#include "api/routes.h"
#include "core/wall_time.h"
#include "http/guard.h"
#include "platform/files.h"
#include "registry/devices_file.h"
#include "support/agent_in.h"
#include "support/fake_sources.h"
#include "support/ipv4_literal.h"
#include "support/raw_client.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace qf {
namespace {

namespace asio = boost::asio;
using test::FakeSources;
using test::operator""_ip;

// A registry address that accepts connections and never answers: an import that started shows itself
// as a connection waiting in the queue.
class SilentRegistry {
 public:
  SilentRegistry() : acceptor_(io_, {asio::ip::make_address_v4("127.0.0.1"), 0}) {
    acceptor_.non_blocking(true);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }
  // The connections that arrived since the last call.
  int takeConnections() {
    int n = 0;
    for (boost::system::error_code ec; !ec; ++n) {
      asio::ip::tcp::socket s(io_);
      acceptor_.accept(s, ec);
      if (ec) return n;
    }
    return n;
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
};

// What a state-changing call may touch.
struct State {
  std::string registry;  // encoded
  std::size_t vendors = 0;
  std::string vendorDate;
  bool devicesFile = false, vendorsFile = false;
  std::size_t sourceCalls = 0;  // a scan asks the scan sources first
  int importConnections = 0;
  bool operator==(const State&) const = default;
};

std::ostream& operator<<(std::ostream& os, const State& s) {
  return os << "registry " << s.registry << ", " << s.vendors << " vendors of " << s.vendorDate << ", files "
            << s.devicesFile << s.vendorsFile << ", " << s.sourceCalls << " source calls, "
            << s.importConnections << " import connections";
}

struct Call {
  const char* target;
  const char* body;
};
const Call kStateChangingCalls[] = {
    {"/api/scan", R"({"cidr":"192.168.7.0/30"})"},
    {"/api/device/label", R"({"mac":"aa:bb:cc:dd:ee:01","userLabel":"Imprimante","known":true})"},
    {"/api/vendors/update", ""},
};

struct RefusedOrigin : ::testing::Test {
  test::TempDir dir;
  SilentRegistry oui;
  std::shared_ptr<FakeSources> fake = std::make_shared<FakeSources>();
  std::unique_ptr<Agent> agent;
  std::unique_ptr<test::TestServer> server;

  void SetUp() override {
    fake->networks = {{"eth0", "192.168.7.2"_ip, "192.168.7.2/24", "192.168.7.0/24"}};
    fake->arp = {{"192.168.7.1"_ip, "aa:bb:cc:dd:ee:01"}};
    agent = test::agentIn(
        dir.path(),
        {.sources = fake, .ouiRegistryBase = oui.url(), .ouiDownloadLimit = std::chrono::seconds(1)});
    server = std::make_unique<test::TestServer>(makeAgentHandler(*agent, allowedOrigins()));
  }

  State state() {
    State s;
    s.registry = encodeDevices(agent->devices().copyDevices());
    const auto table = agent->vendors().snapshot();
    s.vendors = table->rows.size();
    s.vendorDate = formatTimeNanos(table->updated);
    s.devicesFile = platform::fileExists(platform::joinPath(dir.path(), kDevicesFile));
    s.vendorsFile = platform::fileExists(platform::joinPath(dir.path(), "vendors.json"));
    auto log = fake->log();
    s.sourceCalls = log.events.size() + std::size_t(log.networkCalls);
    s.importConnections = oui.takeConnections();
    return s;
  }

  test::Response post(const Call& c, const std::string& origin) {
    return test::request(server->port(), "POST", c.target, {{"Origin", origin}}, c.body);
  }
};

TEST_F(RefusedOrigin, NoStateChangingEndpointActs) {
  for (const auto& c : kStateChangingCalls) {
    for (const char* origin : {"https://localhost:8443", "null", "http://127.0.0.2:8080", "HTTP://LOCALHOST",
                               "http://127.0.0.1.example:80"}) {
      State before = state();
      auto r = post(c, origin);
      EXPECT_EQ(r.status, 403) << c.target << " " << origin;
      EXPECT_EQ(r.body, "Origin non autorisee\n") << c.target << " " << origin;
      EXPECT_EQ(state(), before) << c.target << " " << origin;
    }
  }
}

// A refused request must not carry another one past the guard in its body: a Transfer-Encoding that does
// not end in chunked leaves the body's length unknown, so the request is refused with its connection.
TEST_F(RefusedOrigin, NoRequestHiddenInTheBodyRuns) {
  const std::string label = kStateChangingCalls[1].body;
  const std::string hidden = "POST /api/device/label HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                             std::to_string(label.size()) + "\r\n\r\n" + label;
  for (const char* codings : {"chunked, identity", "gzip"}) {
    State before = state();
    test::RawClient client(server->port());
    client.send(
        "POST /api/device/label HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: https://evil.example\r\n"
        "Transfer-Encoding: " +
        std::string(codings) + "\r\n\r\n" + hidden);
    auto out = client.readUntilClosed(std::chrono::seconds(5));
    EXPECT_EQ(state(), before) << codings;
    EXPECT_TRUE(out.closed) << codings;
    auto replies = test::splitResponses(out.bytes);
    ASSERT_EQ(replies.size(), 1u) << codings << "\n" << out.bytes;
    EXPECT_EQ(replies[0].status, 400) << codings;
  }
}

// The same calls from an admitted page do change what the observation looks at.
TEST_F(RefusedOrigin, TheObservationSeesWhatAnAdmittedOriginChanges) {
  for (const auto& c : kStateChangingCalls) {
    State before = state();
    auto r = post(c, "http://localhost:51337");
    EXPECT_NE(r.status, 403) << c.target;
    EXPECT_NE(state(), before) << c.target;
  }
}

}  // namespace
}  // namespace qf
