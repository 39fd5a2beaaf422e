#include <gtest/gtest.h>

#include <filesystem>

#include "agent/origins.h"
#include "api/routes.h"
#include "http/guard.h"
#include "platform/files.h"
#include "registry/devices_file.h"
#include "support/agent_in.h"
#include "support/raw_client.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace qf::test {
namespace {

constexpr size_t kBodyLimit = 1048576;

class DevicesHttpTest : public ::testing::Test {
 protected:
  DevicesHttpTest() { server = std::make_unique<TestServer>(makeAgentHandler(*agent, allowedOrigins())); }
  Response get(const std::string& target = "/api/devices") { return request(server->port(), "GET", target); }
  Response label(const std::string& body) {
    return request(server->port(), "POST", "/api/device/label", {}, body);
  }
  DeviceMap registry() { return agent->devices().copyDevices(); }
  std::string devicesFile() const { return platform::joinPath(dir.path(), kDevicesFile); }

  TempDir dir;
  std::unique_ptr<Agent> agent = agentIn(dir.path());
  std::unique_ptr<TestServer> server;
};

void expectError(const Response& r, int status, const std::string& text) {
  EXPECT_EQ(r.status, status) << text;
  EXPECT_EQ(r.body, text + "\n");
  EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
}

TEST_F(DevicesHttpTest, EmptyRegistryListsAsEmptyArray) {
  for (std::string target : {"/api/devices", "/api/devices?x=1&sort=none"}) {
    Response r = get(target);
    EXPECT_EQ(r.status, 200) << target;
    EXPECT_EQ(r.body, "[]\n");
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
  }
}

TEST_F(DevicesHttpTest, EachEndpointServesOneMethodOnly) {
  for (std::string method : {"HEAD", "POST", "PUT", "get"}) {
    Response r = request(server->port(), method, "/api/devices");
    EXPECT_EQ(r.status, 405) << method;
    if (method != "HEAD") EXPECT_EQ(r.body, "Method\n") << method;
  }
  for (std::string method : {"GET", "PUT", "post", "DELETE"}) {
    Response r = request(server->port(), method, "/api/device/label", {}, R"({"mac":"aa:bb:cc:dd:ee:ff"})");
    expectError(r, 405, "Method");
  }
  EXPECT_TRUE(registry().empty());
}

TEST_F(DevicesHttpTest, ListIsMostRecentlySeenFirstWithExactBytes) {
  agent->devices().replaceDevices({
      {"mac:AA:BB:CC:DD:EE:01",
       {"AA:BB:CC:DD:EE:01", "10.0.0.1", "", false, "2024-01-01T00:00:00Z", "2024-01-01T00:00:00Z", 1}},
      {"ip:10.0.0.2", {"", "10.0.0.2", "R&D", true, "2024-01-01T00:00:00Z", "2024-02-01T00:00:00Z", 2}},
      {"mac:AA:BB:CC:DD:EE:03", {"AA:BB:CC:DD:EE:03", "", "Label only", true, "2024-03-01T00:00:00Z", "", 0}},
  });
  Response r = get();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(
      r.body,
      R"([{"ip":"10.0.0.2","userLabel":"R\u0026D","known":true,"firstSeen":"2024-01-01T00:00:00Z",)"
      R"("lastSeen":"2024-02-01T00:00:00Z","seenCount":2},)"
      R"({"mac":"AA:BB:CC:DD:EE:01","ip":"10.0.0.1","known":false,"firstSeen":"2024-01-01T00:00:00Z",)"
      R"("lastSeen":"2024-01-01T00:00:00Z","seenCount":1},)"
      R"({"mac":"AA:BB:CC:DD:EE:03","userLabel":"Label only","known":true,"firstSeen":"2024-03-01T00:00:00Z"}])"
      "\n");
}

TEST_F(DevicesHttpTest, LabelStoresNormalisedRecordAndSavesItBeforeAnswering) {
  Response r =
      label(R"({"mac":"aa-bb-cc-dd-ee-0f","ip":" 192.168.1.5 ","userLabel":"  Salon\n TV  ","known":true})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"ok\":true}\n");
  EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
  auto devices = registry();
  ASSERT_EQ(devices.count("mac:AA:BB:CC:DD:EE:0F"), 1u);
  const PersistedDevice& d = devices.at("mac:AA:BB:CC:DD:EE:0F");
  EXPECT_EQ(d.MAC, "AA:BB:CC:DD:EE:0F");
  EXPECT_EQ(d.IP, "192.168.1.5");
  EXPECT_EQ(d.UserLabel, "Salon\n TV");
  EXPECT_TRUE(d.Known);
  EXPECT_FALSE(d.FirstSeen.empty());
  EXPECT_EQ(d.SeenCount, 0);
  auto file = platform::readFile(devicesFile());
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, encodeDevices(devices));
}

TEST_F(DevicesHttpTest, LabelKeyComesFromMACElseAddress) {
  EXPECT_EQ(label(R"({"mac":"aa:bb:cc","ip":"10.0.0.7","userLabel":"x"})").status, 200);
  EXPECT_EQ(label(R"({"mac":"aa:bb:cc:dd:ee:ff","userLabel":"y"})").status, 200);
  auto devices = registry();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices.at("ip:10.0.0.7").MAC, "");
  EXPECT_EQ(devices.at("ip:10.0.0.7").IP, "10.0.0.7");
  EXPECT_EQ(devices.at("mac:AA:BB:CC:DD:EE:FF").IP, "");
}

TEST_F(DevicesHttpTest, BodyIsCheckedBeforeTheKeyAndNothingChangesOnRefusal) {
  struct Case {
    std::string body;
    std::string text;
  } cases[] = {
      {"", "JSON invalide"},
      {"   ", "JSON invalide"},
      {"mac=aa:bb:cc:dd:ee:ff", "JSON invalide"},
      {R"([{"mac":"aa:bb:cc:dd:ee:ff"}])", "JSON invalide"},
      {R"("aa:bb:cc:dd:ee:ff")", "JSON invalide"},
      {"42", "JSON invalide"},
      {R"({"mac":"aa:bb:cc:dd:ee:ff","known":"true"})", "JSON invalide"},
      {R"({"mac":12,"ip":"10.0.0.1"})", "JSON invalide"},
      {R"({"mac":"aa:bb:cc:dd:ee:ff","userLabel":["x"]})", "JSON invalide"},
      {R"({"mac":"aa:bb:cc:dd:ee:ff")", "JSON invalide"},
      {"{}", "MAC ou IP requise"},
      {"null", "MAC ou IP requise"},
      {R"({"mac":null,"ip":null,"known":null})", "MAC ou IP requise"},
      {R"({"mac":"aa:bb:cc:dd:ee","ip":"192.168.001.020"})", "MAC ou IP requise"},
      {R"({"ip":"fe80::1%eth0"})", "MAC ou IP requise"},
  };
  for (const auto& c : cases) expectError(label(c.body), 400, c.text);
  EXPECT_TRUE(registry().empty());
  EXPECT_FALSE(platform::fileExists(devicesFile()));
}

TEST_F(DevicesHttpTest, MemberNamesFoldCaseAndTrailingTextIsIgnored) {
  Response r =
      label(R"({"Mac":"aa:bb:cc:dd:ee:01","IP":"10.0.0.1","USERLABEL":"Box","Known":true,"other":{"a":[1]}})"
            " and then {not json");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"ok\":true}\n");
  auto d = registry().at("mac:AA:BB:CC:DD:EE:01");
  EXPECT_EQ(d.UserLabel, "Box");
  EXPECT_EQ(d.IP, "10.0.0.1");
  EXPECT_TRUE(d.Known);
}

TEST_F(DevicesHttpTest, LoneSurrogateAndDuplicateMembersAsABrowserMaySendThem) {
  Response r = label(R"({"mac":"aa:bb:cc:dd:ee:01","MAC":"aa:bb:cc:dd:ee:02","mac":"aa:bb:cc:dd:ee:03",)"
                     R"("userLabel":"Salon \ud83d","known":true})");
  EXPECT_EQ(r.status, 200) << r.body;
  auto devices = registry();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices.at("mac:AA:BB:CC:DD:EE:03").UserLabel, "Salon \xEF\xBF\xBD");
  EXPECT_NE(get().body.find("\"userLabel\":\"Salon \xEF\xBF\xBD\""), std::string::npos);
}

TEST_F(DevicesHttpTest, FirstValueMustEndWithinOneMebibyte) {
  const std::string head = R"({"mac":"aa:bb:cc:dd:ee:02","userLabel":")", tail = R"("})";
  std::string fits = head + std::string(kBodyLimit - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(fits.size(), kBodyLimit);
  Response r = label(fits + std::string(5000, ' ') + "garbage");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(registry().at("mac:AA:BB:CC:DD:EE:02").UserLabel.size(), kBodyLimit - head.size() - tail.size());

  std::string over = head + std::string(kBodyLimit - head.size() - tail.size() + 1, 'y') + tail;
  expectError(label(over), 400, "JSON invalide");
  EXPECT_EQ(registry().at("mac:AA:BB:CC:DD:EE:02").UserLabel[0], 'x');
}

// The label acts once the body's first JSON value is complete, or once 1 MiB of the body is kept, whatever
// the client still holds back of what it announced; a value still open is waited for.
TEST_F(DevicesHttpTest, HeldBackBodyIsAnsweredOnceItsFirstValueIsDecided) {
  using namespace std::chrono_literals;
  auto send = [](RawClient& c, const std::string& sent, std::size_t announced) {
    c.send("POST /api/device/label HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
           std::to_string(announced) + "\r\n\r\n" + sent);
  };
  {
    const std::string value = R"({"mac":"aa:bb:cc:dd:ee:01","userLabel":"Salon"})";
    RawClient c(server->port());
    send(c, value, value.size() + 1000);
    auto replies = c.readResponses(1, 5s);
    ASSERT_EQ(replies.size(), 1u) << "the label waited for bytes it ignores";
    EXPECT_EQ(replies[0].body, "{\"ok\":true}\n");
    EXPECT_EQ(registry().at("mac:AA:BB:CC:DD:EE:01").UserLabel, "Salon");
  }
  {
    const std::string open = R"({"mac":"aa:bb:cc:dd:ee:02","userLabel":")" + std::string(kBodyLimit, 'x');
    RawClient c(server->port());
    send(c, open, 2 * kBodyLimit);
    auto replies = c.readResponses(1, 5s);
    ASSERT_EQ(replies.size(), 1u) << "the label waited past the 1 MiB it reads";
    EXPECT_EQ(replies[0].status, 400);
    EXPECT_EQ(replies[0].body, "JSON invalide\n");
  }
  {
    RawClient c(server->port());
    send(c, R"({"mac":"aa:bb:cc:dd:ee:03","userLabel":"Bur)", 100);
    EXPECT_TRUE(c.readResponses(1, 300ms).empty()) << "answered before the value was complete";
    c.send(R"(eau"})");
    auto replies = c.readResponses(1, 5s);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].status, 200);
    EXPECT_EQ(registry().at("mac:AA:BB:CC:DD:EE:03").UserLabel, "Bureau");
  }
  {
    // The lone escape stops the strict watch before the value ends: only the whole body, read
    // leniently, decides it.
    const std::string first = R"({"mac":"aa:bb:cc:dd:ee:04","userLabel":"Salon \ud83d")",
                      rest = R"(,"known":true})";
    RawClient c(server->port());
    send(c, first, first.size() + rest.size());
    EXPECT_TRUE(c.readResponses(1, 300ms).empty()) << "answered before the value was complete";
    c.send(rest);
    auto replies = c.readResponses(1, 5s);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].status, 200) << replies[0].body;
    EXPECT_EQ(registry().at("mac:AA:BB:CC:DD:EE:04").UserLabel, "Salon \xEF\xBF\xBD");
  }
  EXPECT_EQ(registry().size(), 3u);
}

TEST_F(DevicesHttpTest, LabelAnswersOkWhenTheFileCannotBeWritten) {
  std::filesystem::create_directory(devicesFile());
  Response r = label(R"({"ip":"10.0.0.1","userLabel":"x"})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"ok\":true}\n");
  EXPECT_EQ(registry().size(), 1u);
}

}  // namespace
}  // namespace qf::test
