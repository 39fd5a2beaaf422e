#include <filesystem>
#include <regex>

#include "registry_fixture.h"

namespace qf::test {
namespace {

const std::string M = "AA:BB:CC:DD:EE:01";

bool isStamp(const std::string& s) {
  static const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))");
  return std::regex_match(s, stamp);
}

TEST_F(RegistryTest, LabelBeforeAnySightingThenSeen) {
  agent->devices().applyLabel("mac:" + M, " aa-bb-cc-dd-ee-01 ", "", "  Télé\tsalon \u00a0", true);
  PersistedDevice r = record("mac:" + M);
  EXPECT_EQ(r.MAC, M);
  EXPECT_EQ(r.IP, "");
  EXPECT_EQ(r.UserLabel, "Télé\tsalon");
  EXPECT_TRUE(r.Known);
  EXPECT_TRUE(isStamp(r.FirstSeen));
  agent->devices().saveDevices();
  EXPECT_EQ(readText(devicesFile()), "{\n  \"mac:" + M + "\": {\n    \"mac\": \"" + M +
                                         "\",\n    \"userLabel\": \"Télé\\tsalon\",\n    \"known\": true,\n"
                                         "    \"firstSeen\": \"" +
                                         r.FirstSeen + "\"\n  }\n}");

  Device d = seen(M, "10.0.0.9");
  EXPECT_EQ(d.UserLabel, "Télé\tsalon");
  EXPECT_TRUE(d.Known);
  EXPECT_EQ(d.FirstSeen, r.FirstSeen);
  EXPECT_EQ(d.SeenCount, 1);
  EXPECT_EQ(record("mac:" + M).IP, "10.0.0.9");
}

TEST_F(RegistryTest, SaveAndLoadRoundTripByteForByte) {
  agent->devices().saveDevices();
  EXPECT_EQ(readText(devicesFile()), "{}");
  agent->devices().replaceDevices({
      {"mac:AA:BB:CC:DD:EE:02",
       {"AA:BB:CC:DD:EE:02", "10.0.0.2", "<A&B>", false, "2024-01-01T10:00:00+01:00", "2024-03-01T10:00:00Z",
        12}},
      {"ip:10.0.0.3", {"", "10.0.0.3", "", true, "2024-01-01T10:00:00Z", "", 0}},
      {"hand edited", {}},
  });
  agent->devices().saveDevices();
  const std::string expected = R"({
  "hand edited": {
    "known": false
  },
  "ip:10.0.0.3": {
    "ip": "10.0.0.3",
    "known": true,
    "firstSeen": "2024-01-01T10:00:00Z"
  },
  "mac:AA:BB:CC:DD:EE:02": {
    "mac": "AA:BB:CC:DD:EE:02",
    "ip": "10.0.0.2",
    "userLabel": "\u003cA\u0026B\u003e",
    "known": false,
    "firstSeen": "2024-01-01T10:00:00+01:00",
    "lastSeen": "2024-03-01T10:00:00Z",
    "seenCount": 12
  }
})";
  EXPECT_EQ(readText(devicesFile()), expected);
#if !defined(_WIN32)  // Windows has no mode bits: the file takes its folder's access rules
  EXPECT_EQ(std::filesystem::status(devicesFile()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif

  auto again = reload();
  EXPECT_EQ(again->devices().copyDevices().size(), 3u);
  EXPECT_EQ(again->devices().copyDevices().at("mac:AA:BB:CC:DD:EE:02").UserLabel, "<A&B>");
  again->devices().saveDevices();
  EXPECT_EQ(readText(devicesFile()), expected);
  EXPECT_FALSE(platform::fileExists(path(kDevicesCorruptFile)));
}

TEST_F(RegistryTest, UnusualFilesLoadByTheLenientRules) {
  struct Case {
    std::string file;
    std::string resaved;  // the registry as the next save writes it
  } cases[] = {
      {R"({"mac:X": {"MAC": "X", "IP": "1.2.3.4", "USERLABEL": "L", "Known": true, "SEENCOUNT": 2}})",
       "{\n  \"mac:X\": {\n    \"mac\": \"X\",\n    \"ip\": \"1.2.3.4\",\n    \"userLabel\": \"L\",\n"
       "    \"known\": true,\n    \"seenCount\": 2\n  }\n}"},
      {R"({"k": {"seenCount": "3", "ip": "1.2.3.4", "known": "yes", "lastSeen": "t"}})",
       "{\n  \"k\": {\n    \"ip\": \"1.2.3.4\",\n    \"known\": false,\n    \"lastSeen\": \"t\"\n  }\n}"},
      {R"({"a": 5, "b": null, "c": [1], "d": {"x": {"y": 1}}})",
       "{\n  \"a\": {\n    \"known\": false\n  },\n  \"b\": {\n    \"known\": false\n  },\n"
       "  \"c\": {\n    \"known\": false\n  },\n  \"d\": {\n    \"known\": false\n  }\n}"},
      {R"({"k": {"ip": "1"}, "k": {"ip": "2"}}  )",
       "{\n  \"k\": {\n    \"ip\": \"2\",\n    \"known\": false\n  }\n}"},
  };
  for (const auto& c : cases) {
    writeText(devicesFile(), c.file);
    auto loaded = reload();
    loaded->devices().saveDevices();
    EXPECT_EQ(readText(devicesFile()), c.resaved) << c.file;
    EXPECT_FALSE(platform::fileExists(path(kDevicesCorruptFile))) << c.file;
  }
}

TEST_F(RegistryTest, UndecodableFileIsKeptAsideBeforeTheFirstSave) {
  const std::string good = R"({"mac:AA:BB:CC:DD:EE:01": {"userLabel": "Box", "known": true}})";
  for (std::string bad :
       {std::string("null"), std::string("[{\"userLabel\": \"Box\"}]"), std::string("\"text\""),
        good.substr(0, good.size() - 9), good + " trailing", std::string("\xEF\xBB\xBF") + good}) {
    writeText(devicesFile(), bad);
    auto loaded = reload();
    EXPECT_TRUE(loaded->devices().copyDevices().empty()) << bad;
    EXPECT_EQ(readText(path(kDevicesCorruptFile)), bad);
    Device d;
    d.IP = "10.0.0.1";
    loaded->devices().applyPersistence(d);
    loaded->devices().saveDevices();
    EXPECT_TRUE(decodeDevices(readText(devicesFile()))) << bad;
    EXPECT_EQ(readText(path(kDevicesCorruptFile)), bad) << "the save must not touch the kept copy";
  }
  // A blank file holds nothing to recover: the kept copy of the last damaged file stays.
  writeText(devicesFile(), " \n");
  EXPECT_TRUE(reload()->devices().copyDevices().empty());
  EXPECT_EQ(readText(path(kDevicesCorruptFile)), std::string("\xEF\xBB\xBF") + good);
}

TEST_F(RegistryTest, DamagedFileThatCannotBeKeptAsideIsMovedAsideNotReplaced) {
  const std::string bad = R"({"mac:AA:BB:CC:DD:EE:01": {"userLabel": "Box")";
  writeText(devicesFile(), bad);
  std::filesystem::create_directory(path(kDevicesCorruptFile));  // the kept copy cannot be written
  auto loaded = reload();
  EXPECT_TRUE(loaded->devices().copyDevices().empty());
  loaded->devices().applyLabel("ip:10.0.0.1", "", "10.0.0.1", "x", true);
  loaded->devices().saveDevices();
  EXPECT_EQ(readText(path(std::string(kDevicesUnreadablePrefix) + "1")), bad);
  EXPECT_TRUE(decodeDevices(readText(devicesFile())));
}

TEST_F(RegistryTest, MissingOrUnreadableFileGivesAnEmptyRegistry) {
  EXPECT_TRUE(agent->devices().copyDevices().empty());
  std::filesystem::create_directory(devicesFile());  // exists, but cannot be read as a file
  auto loaded = reload();
  EXPECT_TRUE(loaded->devices().copyDevices().empty());
  loaded->devices().applyLabel("ip:10.0.0.1", "", "10.0.0.1", "x", true);
  loaded->devices().saveDevices();  // what was there is moved aside unread, never replaced
  EXPECT_EQ(loaded->devices().copyDevices().size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(path(std::string(kDevicesUnreadablePrefix) + "1")));
  EXPECT_EQ(reload()->devices().copyDevices().size(), 1u);
}

}  // namespace
}  // namespace qf::test
