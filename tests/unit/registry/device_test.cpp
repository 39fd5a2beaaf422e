#include "registry/device.h"

#include <gtest/gtest.h>

#include "json/reader.h"
#include "json/writer.h"
#include "registry/devices_file.h"

namespace qf {
namespace {

TEST(NormalizeMAC, AcceptedAndRefusedForms) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {" aa-bb-cc-dd-ee-0f \t", "AA:BB:CC:DD:EE:0F"},
      {"aa:BB-cc:dd-EE:ff", "AA:BB:CC:DD:EE:FF"},
      {"FF:FF:FF:FF:FF:FF", "FF:FF:FF:FF:FF:FF"},
      {"\u00a0"
       "00:11:22:33:44:55\u2003",
       "00:11:22:33:44:55"},  // Unicode blanks around it
      {"", ""},
      {"aabbccddeeff", ""},
      {"aabb.ccdd.eeff", ""},
      {"a:b:c:d:e:f", ""},
      {"aa:bb:cc:dd:ee", ""},
      {"aa:bb:cc:dd:ee:ff:00", ""},
      {"aa:bb:cc :dd:ee:ff", ""},
      {"aa::bb:cc:dd:ee:f", ""},
      {"gg:bb:cc:dd:ee:ff", ""},
      {"aa:bb:cc:dd:ee:ff\n1", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalizeMAC(c.in), c.out) << c.in;
    EXPECT_EQ(normalizeMAC(normalizeMAC(c.in)), c.out) << c.in;
  }
}

TEST(DeviceKey, MACFirstThenAddressUnchanged) {
  struct Case {
    std::string mac, ip, key;
  } cases[] = {
      {"aa-bb-cc-dd-ee-ff", "", "mac:AA:BB:CC:DD:EE:FF"},
      {"aa:bb:cc:dd:ee:ff", "not an address", "mac:AA:BB:CC:DD:EE:FF"},
      {"zz", "192.168.1.20", "ip:192.168.1.20"},
      {"", "192.168.001.020", ""},
      {"", " 192.168.1.20", ""},
      {"", "::1", "ip:::1"},
      {"", "fe80::1%eth0", ""},
      {"", "::ffff:192.168.1.20", "ip:::ffff:192.168.1.20"},
      {"", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(deviceKey(c.mac, c.ip), c.key) << c.mac << " / " << c.ip;
}

std::string compact(const auto& record) {
  json::Writer w;
  writeJson(w, record);
  return w.take();
}

TEST(DeviceJson, FreshAndFullForms) {
  EXPECT_EQ(compact(Device{}), R"({"ip":"","type":"Appareil","confidence":35,"known":false,"online":true})");
  Device full{.IP = "192.168.1.1",
              .MAC = "AA:BB:CC:DD:EE:FF",
              .Hostname = "box.lan",
              .Vendor = "A&B <Corp>",
              .Type = "Routeur / box",
              .Confidence = 90,
              .Services = {"http:80", "dns:53"},
              .SSDP = "upnp",
              .UserLabel = "Box",
              .Known = true,
              .FirstSeen = "2024-01-02T03:04:05Z",
              .LastSeen = "2024-02-02T03:04:05+01:00",
              .SeenCount = 4,
              .Online = true,
              .ProbableGateway = true};
  EXPECT_EQ(
      compact(full),
      R"({"ip":"192.168.1.1","mac":"AA:BB:CC:DD:EE:FF","hostname":"box.lan","vendor":"A\u0026B \u003cCorp\u003e",)"
      R"("type":"Routeur / box","confidence":90,"services":["http:80","dns:53"],"ssdp":"upnp","userLabel":"Box",)"
      R"("known":true,"firstSeen":"2024-01-02T03:04:05Z","lastSeen":"2024-02-02T03:04:05+01:00","seenCount":4,)"
      R"("online":true,"probableGateway":true})");
}

TEST(PersistedDeviceJson, OmitsEmptyMembersButNeverKnown) {
  EXPECT_EQ(compact(PersistedDevice{}), R"({"known":false})");
  EXPECT_EQ(compact(PersistedDevice{.UserLabel = "Imprimante", .Known = true}),
            R"({"userLabel":"Imprimante","known":true})");
  PersistedDevice full{"AA:BB:CC:DD:EE:FF",    "10.0.0.2", "x", false, "2024-01-01T00:00:00Z",
                       "2024-01-02T00:00:00Z", 3};
  EXPECT_EQ(compact(full),
            R"({"mac":"AA:BB:CC:DD:EE:FF","ip":"10.0.0.2","userLabel":"x","known":false,)"
            R"("firstSeen":"2024-01-01T00:00:00Z","lastSeen":"2024-01-02T00:00:00Z","seenCount":3})");
}

PersistedDevice readRecord(const std::string& text, bool* ok = nullptr, PersistedDevice start = {}) {
  auto v = json::parseWhole(text);
  EXPECT_TRUE(v) << text;
  bool good = readPersistedDevice(*v, start);
  if (ok) *ok = good;
  return start;
}

TEST(PersistedDeviceReader, CaseFoldingUnknownMembersAndDuplicates) {
  bool ok = false;
  auto d = readRecord(R"({"MAC":"AA:BB:CC:DD:EE:FF","Ip":"10.0.0.9","USERLABEL":"Tele","KNOWN":true,)"
                      R"("firstseen":"a","LastSeen":"b","SeenCount":7,"extra":[1,{"x":2}],"vendor":"v"})",
                      &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(d.MAC, "AA:BB:CC:DD:EE:FF");
  EXPECT_EQ(d.IP, "10.0.0.9");
  EXPECT_EQ(d.UserLabel, "Tele");
  EXPECT_TRUE(d.Known);
  EXPECT_EQ(d.FirstSeen, "a");
  EXPECT_EQ(d.LastSeen, "b");
  EXPECT_EQ(d.SeenCount, 7);
  // The later of two members naming the same field wins, whatever their spelling.
  EXPECT_EQ(readRecord(R"({"userLabel":"a","UserLabel":"b"})").UserLabel, "b");
  EXPECT_EQ(readRecord(R"({"UserLabel":"b","userLabel":"a"})").UserLabel, "a");
  EXPECT_EQ(readRecord(R"({"ip":"1","ip":"2"})").IP, "2");
  // KELVIN SIGN and LONG S fold onto k and s; other look-alikes do not.
  EXPECT_TRUE(readRecord("{\"\u212Anown\":true}").Known);
  EXPECT_EQ(readRecord("{\"\u017FeenCount\":2}").SeenCount, 2);
  EXPECT_EQ(readRecord("{\"\u0130p\":\"x\"}").IP, "");
}

TEST(PersistedDeviceReader, WrongTypesEmptyTheirFieldAndAreReported) {
  PersistedDevice start{"M", "I", "L", true, "F", "S", 9};
  bool ok = true;
  auto d = readRecord(R"({"seenCount":"5","known":"true","mac":1,"ip":"10.0.0.1"})", &ok, start);
  EXPECT_FALSE(ok);
  EXPECT_EQ(d.SeenCount, 0);
  EXPECT_FALSE(d.Known);
  EXPECT_EQ(d.MAC, "");
  EXPECT_EQ(d.IP, "10.0.0.1");
  EXPECT_EQ(d.UserLabel, "L");  // members that are not there change nothing
  for (std::string badCount : {"1.5", "1e2", "18446744073709551615", "[]", "true"}) {
    d = readRecord(R"({"seenCount":)" + badCount + "}", &ok, start);
    EXPECT_FALSE(ok) << badCount;
    EXPECT_EQ(d.SeenCount, 0) << badCount;
  }
  readRecord(R"("text")", &ok);
  EXPECT_FALSE(ok);
}

TEST(PersistedDeviceReader, NullLeavesFieldsAsTheyWere) {
  PersistedDevice start{"M", "I", "L", true, "F", "S", 9};
  bool ok = false;
  auto d = readRecord(R"({"mac":null,"ip":null,"userLabel":null,"known":null,"firstSeen":null,)"
                      R"("lastSeen":null,"seenCount":null})",
                      &ok, start);
  EXPECT_TRUE(ok);
  EXPECT_EQ(compact(d), compact(start));
  EXPECT_EQ(compact(readRecord("null", &ok, start)), compact(start));
  EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace qf
