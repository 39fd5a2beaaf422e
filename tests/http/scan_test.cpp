// POST /api/scan through the real server, with fake scan sources.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <map>
#include <regex>
#include <thread>
#include <tuple>

#include "agent/origins.h"
#include "api/handlers.h"
#include "api/routes.h"
#include "discovery/scan_range.h"
#include "http/guard.h"
#include "platform/files.h"
#include "registry/devices_file.h"
#include "support/agent_in.h"
#include "support/fake_sources.h"
#include "support/ipv4_literal.h"
#include "support/raw_client.h"
#include "support/run_sync.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace qf {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using test::FakeSources;
using test::operator""_ip;

constexpr const char* kRefused = "Le scan est limite a un reseau IPv4 prive et a 256 adresses maximum\n";

struct ScanEndpoint : ::testing::Test {
  test::TempDir dir;
  std::shared_ptr<FakeSources> fake = std::make_shared<FakeSources>();
  std::unique_ptr<Agent> agent;
  std::unique_ptr<test::TestServer> server;

  void SetUp() override {
    fake->networks = {{"eth0", "192.168.7.23"_ip, "192.168.7.23/16", "192.168.7.0/24"},
                      {"eth1", "10.5.0.9"_ip, "10.5.0.9/24", "10.5.0.0/24"}};
    agent = test::agentIn(dir.path(), {.sources = fake});
    server = std::make_unique<test::TestServer>(makeAgentHandler(*agent, allowedOrigins()));
  }
  void TearDown() override {
    fake->release();
    server.reset();
  }

  test::Response post(const std::string& body) {
    return test::request(server->port(), "POST", "/api/scan", {}, body);
  }

  // Posts until the scan lock is free again (bounded); the last response. Only for a scan whose client
  // went away: it still merges and saves after that, so nothing tells the test when it has ended.
  test::Response postWhenFree(const std::string& body) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    test::Response r = post(body);
    while (r.status == 409 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      r = post(body);
    }
    return r;
  }
};

TEST_F(ScanEndpoint, OnlyPost) {
  for (const char* method : {"GET", "PUT", "post"}) {
    auto r = test::request(server->port(), method, "/api/scan");
    EXPECT_EQ(r.status, 405) << method;
    EXPECT_EQ(r.body, "Method\n") << method;
  }
  EXPECT_TRUE(fake->log().events.empty());
}

TEST_F(ScanEndpoint, BodyRules) {
  struct Case {
    std::string body;
    std::string cidr;  // as the reply shows it
    bool deep;
    std::string firstHost;  // the sweep's lowest address shows the range actually scanned
  };
  const Case cases[] = {
      {"", "192.168.7.0/24", false, "192.168.7.1"},
      {"{}", "192.168.7.0/24", false, "192.168.7.1"},
      {"not json", "192.168.7.0/24", false, "192.168.7.1"},
      {"[\"10.0.0.0/24\"]", "192.168.7.0/24", false, "192.168.7.1"},
      {"{\"cidr\":\"10.0.0.0/24\"", "192.168.7.0/24", false, "192.168.7.1"},  // cut short
      {"{\"CIDR\":\"10.1.0.0/30\",\"DEEP\":true}", "10.1.0.0/30", true, "10.1.0.1"},
      {"{\"cidr\":5,\"deep\":true}", "192.168.7.0/24", true, "192.168.7.1"},
      {"{\"deep\":\"yes\",\"cidr\":\"10.1.0.0/30\"}", "10.1.0.0/30", false, "10.1.0.1"},
      {"{\"cidr\":\" \\t10.0.0.0/24\\u00a0\\n\"}", "10.0.0.0/24", false, "10.0.0.1"},
      {"{\"cidr\":\"   \"}", "192.168.7.0/24", false, "192.168.7.1"},
      {"{\"cidr\":\"192.168.1.77/24\"}", "192.168.1.77/24", false, "192.168.1.1"},
      {"{\"cidr\":\"10.1.0.0/30\",\"deep\":true} trailing {bytes", "10.1.0.0/30", true, "10.1.0.1"},
      // A browser's JSON.stringify of a text cut inside an emoji: the lone surrogate drops nothing else.
      {"{\"cidr\":\"10.1.0.0/30\",\"note\":\"\\ud83d\"}", "10.1.0.0/30", false, "10.1.0.1"},
      {"{\"cidr\":\"10.0.0.0/24\",\"CIDR\":\"192.168.7.0/24\",\"cidr\":\"10.1.0.0/30\"}", "10.1.0.0/30",
       false, "10.1.0.1"},  // members apply in order, the later wins
  };
  for (const auto& c : cases) {
    fake->services["192.168.7.23"_ip] = {"HTTP:80"};
    fake->services["10.1.0.1"_ip] = {"HTTP:80"};
    fake->arp = {{"192.168.7.23"_ip, ""}, {"10.1.0.1"_ip, ""}};
    auto before = fake->log();
    auto r = post(c.body);
    ASSERT_EQ(r.status, 200) << c.body << "\n" << r.body;
    auto reply = boost::json::parse(r.body).as_object();
    EXPECT_EQ(reply.at("cidr").as_string(), c.cidr) << c.body;
    EXPECT_EQ(reply.at("deep").as_bool(), c.deep) << c.body;
    auto after = fake->log();
    ASSERT_GT(after.pinged.size(), before.pinged.size()) << c.body;
    auto firstPing = std::min_element(after.pinged.begin() + long(before.pinged.size()), after.pinged.end());
    EXPECT_EQ(firstPing->text(), c.firstHost) << c.body;
    EXPECT_EQ(after.servicesProbed.size() > before.servicesProbed.size(), c.deep) << c.body;
  }
}

TEST_F(ScanEndpoint, RefusedRanges) {
  for (const char* cidr : {"192.168.0.0/16", "192.168.1.0/31", "8.8.8.0/24", "192.168.1.5", "fd00::/120",
                           "192.168.01.0/24", "::ffff:192.168.1.0/120"}) {
    auto r = post(std::string("{\"cidr\":\"") + cidr + "\"}");
    EXPECT_EQ(r.status, 400) << cidr;
    EXPECT_EQ(r.body, kRefused) << cidr;
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
  }
  // A local network whose scan range is too narrow is refused like a requested one.
  fake->networks = {{"eth0", "192.168.7.1"_ip, "192.168.7.1/31", "192.168.7.0/31"}};
  EXPECT_EQ(post("").body, kRefused);

  fake->networks.clear();
  auto none = post("{}");
  EXPECT_EQ(none.status, 400);
  EXPECT_EQ(none.body, "Aucun reseau prive detecte\n");
  EXPECT_TRUE(fake->log().pinged.empty());
  // Without a local network, a named range is still scanned.
  EXPECT_EQ(post("{\"cidr\":\"10.2.0.0/30\"}").status, 200);
}

TEST_F(ScanEndpoint, ReplyFormOfAnEmptyScan) {
  auto r = post("{\"cidr\":\"10.0.0.0/30\"}");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
  const std::string stamp = R"re("(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:Z|[+-]\d\d:\d\d))")re";
  const std::regex form(R"re(\{"startedAt":)re" + stamp + R"re(,"finishedAt":)re" + stamp +
                        R"re(,"durationMs":\d+,"cidr":"10\.0\.0\.0/30","deep":false,"devices":\[\],)re"
                        R"re("summary":\{"total":0,"known":0,"unknown":0,"online":0\}\}\n)re");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.body, m, form)) << r.body;
  auto started = parseTime(m[1].str());
  auto finished = parseTime(m[2].str());
  ASSERT_TRUE(started && finished);
  EXPECT_LE(started->utc, finished->utc);
}

TEST_F(ScanEndpoint, ReplyWithDevices) {
  fake->arp = {{"10.3.0.10"_ip, "aa:bb:cc:dd:ee:10"}, {"10.3.0.2"_ip, "aa:bb:cc:dd:ee:02"}};
  fake->ssdp = {{"10.3.0.1"_ip, "Livebox http://10.3.0.1/"}};
  fake->networks = {};
  auto r = post("{\"cidr\":\"10.3.0.0/24\"}");
  ASSERT_EQ(r.status, 200);
  auto reply = boost::json::parse(r.body).as_object();
  std::vector<std::string> keys;
  for (const auto& member : reply) keys.emplace_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"startedAt", "finishedAt", "durationMs", "cidr", "deep",
                                            "devices", "summary"}));
  EXPECT_GE(reply.at("durationMs").as_int64(), 0);
  const auto& devices = reply.at("devices").as_array();
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].at("ip").as_string(), "10.3.0.1");
  EXPECT_EQ(devices[1].at("ip").as_string(), "10.3.0.2");
  EXPECT_EQ(devices[2].at("ip").as_string(), "10.3.0.10");
  EXPECT_TRUE(r.body.find(R"("summary":{"total":3,"known":0,"unknown":3,"online":3}})") != std::string::npos)
      << r.body;
}

// Labels set through the label endpoint, by MAC and by address, come back in the scan's reply, and the
// known mark is counted.
TEST_F(ScanEndpoint, LabelledDevicesKeepTheirLabelAndKnownMark) {
  fake->arp = {{"10.3.0.2"_ip, "aa:bb:cc:dd:ee:02"}, {"10.3.0.10"_ip, "aa:bb:cc:dd:ee:10"}};
  fake->ssdp = {{"10.3.0.1"_ip, "Livebox http://10.3.0.1/"}};  // no MAC: filed under its address
  fake->networks = {};
  auto label = [&](const std::string& body) {
    return test::request(server->port(), "POST", "/api/device/label", {}, body).status;
  };
  ASSERT_EQ(label(R"({"mac":"aa-bb-cc-dd-ee-02","userLabel":"Imprimante","known":true})"), 200);
  ASSERT_EQ(label(R"({"ip":"10.3.0.1","userLabel":"Box","known":true})"), 200);
  ASSERT_EQ(label(R"({"mac":"aa:bb:cc:dd:ee:10","userLabel":"Voisin"})"), 200);

  auto r = post("{\"cidr\":\"10.3.0.0/24\"}");
  ASSERT_EQ(r.status, 200);
  auto reply = boost::json::parse(r.body).as_object();
  std::vector<std::tuple<std::string, std::string, bool, std::int64_t>> seen;
  for (const auto& d : reply.at("devices").as_array()) {
    const auto& o = d.as_object();
    seen.emplace_back(o.at("ip").as_string(), o.at("userLabel").as_string(), o.at("known").as_bool(),
                      o.at("seenCount").as_int64());
  }
  EXPECT_EQ(seen, (decltype(seen){{"10.3.0.1", "Box", true, 1},
                                  {"10.3.0.2", "Imprimante", true, 1},
                                  {"10.3.0.10", "Voisin", false, 1}}));
  EXPECT_EQ(boost::json::serialize(reply.at("summary")), R"({"total":3,"known":2,"unknown":1,"online":3})");
}

TEST_F(ScanEndpoint, SecondScanWhileOneRunsIsRefusedAtOnce) {
  fake->holdPings(FakeSources::Hold::UntilReleased);
  test::Response first;
  std::thread running([&] { first = post("{}"); });
  ASSERT_TRUE(fake->waitUntil([](const FakeSources::Log& l) { return !l.pinged.empty(); }));
  for (const char* body : {"{}", "not json", "{\"cidr\":\"8.8.8.0/24\"}"}) {
    auto r = post(body);
    EXPECT_EQ(r.status, 409) << body;
    EXPECT_EQ(r.body, "Un scan est deja en cours\n") << body;
  }
  EXPECT_EQ(test::request(server->port(), "GET", "/api/scan").status, 405);  // the method check comes first
  fake->release();
  running.join();
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(post("{}").status, 200);  // the lock was released with the reply
}

// A client that scans strictly one after another is never refused, even when it sends each scan, on a
// new connection, the moment it has read the previous reply while other clients keep the server's
// threads busy.
TEST_F(ScanEndpoint, BackToBackScansFromOneClientAreAllServed) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (int i = 0; i < 4; ++i)
    busy.emplace_back([&] {
      std::string burst;
      for (int n = 0; n < 32; ++n) burst += "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
      test::RawClient c(server->port());
      while (!stop && c.send(burst) && c.readResponses(32, std::chrono::seconds(5)).size() == 32) {
      }
    });
  std::map<unsigned, int> statuses;
  for (int i = 0; i < 200; ++i) {
    // Blocking reads: the next scan leaves the moment the reply's last byte is in, as a real client's does.
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address_v4("127.0.0.1"), server->port()});
    http::request<http::string_body> req{http::verb::post, "/api/scan", 11};
    req.set(http::field::host, "127.0.0.1");
    req.body() = "{\"cidr\":\"10.9.0.0/30\"}";
    req.prepare_payload();
    http::write(socket, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    beast::error_code ec;
    http::read(socket, buffer, res, ec);
    ++statuses[ec ? 0 : res.result_int()];
  }
  stop = true;
  for (auto& t : busy) t.join();
  EXPECT_EQ(statuses, (std::map<unsigned, int>{{200, 200}}));
}

// The lock is taken before the body is read: a second scan that holds its body back is still
// refused at once, and sending that body later starts nothing.
TEST_F(ScanEndpoint, SecondScanIsRefusedBeforeItsBodyArrives) {
  fake->holdPings(FakeSources::Hold::UntilReleased);
  test::Response first;
  std::thread running([&] { first = post("{}"); });
  ASSERT_TRUE(fake->waitUntil([](const FakeSources::Log& l) { return !l.pinged.empty(); }));
  const std::string heldBody = "{\"cidr\":\"10.9.0.0/30\"}";
  test::RawClient held(server->port());
  held.send("POST /api/scan HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
            std::to_string(heldBody.size()) + "\r\n\r\n");
  auto refused = held.readResponses(1, std::chrono::seconds(5));
  ASSERT_EQ(refused.size(), 1u) << "no answer while the body is held back";
  EXPECT_EQ(refused[0].status, 409);
  fake->release();
  running.join();
  EXPECT_EQ(first.status, 200);
  held.send(heldBody);
  // The connection goes on with the next request; the held body was no scan.
  held.send("GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  auto next = held.readResponses(1, std::chrono::seconds(5));
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].status, 200);
  EXPECT_EQ(fake->log().arpCalls, 1);
}

// A scan acts once the body's first JSON value is complete, whatever the client still holds back of what
// it announced, and its lock goes with the reply; a value still open is waited for.
TEST_F(ScanEndpoint, HeldBackBodyIsAnsweredOnceItsFirstValueIsComplete) {
  using namespace std::chrono_literals;
  const std::string head = "POST /api/scan HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n";
  const std::string value = "{\"cidr\":\"10.9.0.0/30\"}";
  test::RawClient held(server->port());
  held.send(head + value);
  auto replies = held.readResponses(1, 5s);
  ASSERT_EQ(replies.size(), 1u) << "the scan waited for bytes it ignores";
  EXPECT_EQ(replies[0].status, 200);
  EXPECT_EQ(boost::json::parse(replies[0].body).at("cidr").as_string(), "10.9.0.0/30");
  EXPECT_EQ(post("{}").status, 200) << "the unread rest of a body held the scan lock";
  // What follows the value is read and dropped after the reply; the connection goes on.
  held.send(std::string(100 - value.size(), ' ') +
            "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  auto next = held.readResponses(1, 5s);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].status, 200);
  EXPECT_NE(next[0].body.find("\"ok\":true"), std::string::npos) << next[0].body;

  test::RawClient open(server->port());
  open.send(head + "{\"cidr\":\"10.9.0.0/30\"");
  EXPECT_TRUE(open.readResponses(1, 300ms).empty()) << "answered before the value was complete";
  open.send(",\"deep\":true}");
  auto late = open.readResponses(1, 5s);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].status, 200);
  EXPECT_TRUE(boost::json::parse(late[0].body).at("deep").as_bool());
}

// The scan lock is released only once the reply has been written, never when the handler returns.
TEST_F(ScanEndpoint, LockIsHeldUntilTheReplyIsWritten) {
  Request req;
  req.method = "POST";
  req.body = "{\"cidr\":\"10.9.0.0/30\"}";
  Reply rep;
  test::runSync([&] { return api::scan(*agent, req, rep); });
  ASSERT_EQ(rep.status, 200) << rep.body;
  EXPECT_FALSE(agent->claimScan()) << "released before the reply was written";
  rep.holds.clear();  // what the server does once the reply is out
  EXPECT_TRUE(agent->claimScan());
}

// Sends the request on a connection of its own and leaves it open until close().
class OpenClient {
 public:
  OpenClient(unsigned short port, const std::string& body) : socket_(io_) {
    socket_.connect({asio::ip::make_address_v4("127.0.0.1"), port});
    std::string req =
        "POST /api/scan HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body;
    asio::write(socket_, asio::buffer(req));
  }
  void close() { socket_.close(); }

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
};

TEST_F(ScanEndpoint, ClientGoneStopsPingsButTheScanCompletes) {
  fake->holdPings(FakeSources::Hold::UntilCancelled);
  fake->arp = {{"192.168.7.1"_ip, "aa:bb:cc:dd:ee:01"}, {"192.168.7.40"_ip, "aa:bb:cc:dd:ee:40"}};
  fake->names = {{"192.168.7.40"_ip, {"nas.home"}}};
  fake->services = {{"192.168.7.40"_ip, {"SMB:445"}}};
  OpenClient client(server->port(), "{\"deep\":true}");
  ASSERT_TRUE(fake->waitUntil([](const FakeSources::Log& l) { return l.pinged.size() >= 64; }));
  client.close();

  // Every candidate (two from ARP, our own address) is still probed after the client left.
  ASSERT_TRUE(fake->waitUntil([](const FakeSources::Log& l) { return l.lookupsEnded == 3; }));
  auto log = fake->log();
  EXPECT_EQ(log.pinged.size(), 64u);
  EXPECT_EQ(log.pingsEndedByCancel, 64u);
  EXPECT_EQ(log.arpCalls, 1);
  EXPECT_EQ(log.ssdpWaits.size(), 1u);
  EXPECT_TRUE(log.servicesProbed.empty());  // a deep scan whose client left probes no service

  // The lock is released once that scan has finished.
  fake->release();
  auto next = postWhenFree("{\"cidr\":\"10.9.0.0/30\"}");
  EXPECT_EQ(next.status, 200);
  // The abandoned scan merged and saved every candidate (the second one found nothing).
  auto file = platform::readFile(platform::joinPath(dir.path(), kDevicesFile));
  ASSERT_TRUE(file);
  auto saved = decodeDevices(*file);
  ASSERT_TRUE(saved);
  std::vector<std::string> keys;
  for (const auto& [key, record] : *saved) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"ip:192.168.7.23", "mac:AA:BB:CC:DD:EE:01", "mac:AA:BB:CC:DD:EE:40"}));
}

}  // namespace
}  // namespace qf
