// A devices.json that exists but cannot be read at start must never be replaced by the first save.
// Permissions are what makes it unreadable here; root reads any file, so the agent runs in a child
// process under an unprivileged user that owns the data folder.
#if !defined(_WIN32)
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "registry_fixture.h"

namespace qf::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

const std::string kOldFile = R"({
  "mac:AA:BB:CC:DD:EE:01": {
    "mac": "AA:BB:CC:DD:EE:01",
    "ip": "10.0.0.1",
    "userLabel": "Box",
    "known": true,
    "firstSeen": "2024-01-01T00:00:00Z",
    "lastSeen": "2024-01-02T00:00:00Z",
    "seenCount": 3
  },
  "mac:AA:BB:CC:DD:EE:02": {
    "mac": "AA:BB:CC:DD:EE:02",
    "userLabel": "Tele",
    "known": false,
    "firstSeen": "2024-01-01T00:00:00Z"
  }
})";

class UnreadableDevicesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    writeText(devicesFile(), kOldFile);
    ::chmod(devicesFile().c_str(), 0);
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(::chown(devicesFile().c_str(), kNobody, kNobody), 0);
    }
  }

  std::string devicesFile() const { return platform::joinPath(dir.path(), kDevicesFile); }

  // Runs `body` (which returns an exit status) as the folder's unprivileged owner; its exit status.
  int asOwner(const std::function<int(Agent&)>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::geteuid() == 0 &&
          (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
        ::_exit(90);
      auto agent = newAgent(AgentOptions{.dataDir = dir.path()});
      if (!agent) ::_exit(91);
      if (!(*agent)->devices().copyDevices().empty()) ::_exit(92);  // the read must really have failed
      ::_exit(body(**agent));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // The files of the data folder other than devices.json, with their content.
  std::map<std::string, std::string> keptFiles() const {
    std::map<std::string, std::string> kept;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().filename() != kDevicesFile)
        kept[entry.path().filename().string()] = readText(entry.path().string());
    return kept;
  }

  TempDir dir;
};

TEST_F(UnreadableDevicesFile, StillUnreadableAtTheFirstSaveIsKeptAside) {
  ASSERT_EQ(asOwner([](Agent& agent) {
              agent.devices().applyLabel("ip:10.0.0.9", "", "10.0.0.9", "Nouveau", true);
              agent.devices().saveDevices();
              agent.devices().saveDevices();  // a second save must not move the new file aside too
              return 0;
            }),
            0);
  auto kept = keptFiles();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept.begin()->first, "devices.json.unreadable-1");
  EXPECT_EQ(kept.begin()->second, kOldFile);
  auto now = decodeDevices(readText(devicesFile()));
  ASSERT_TRUE(now);
  EXPECT_EQ(now->size(), 1u);
  EXPECT_EQ(now->at("ip:10.0.0.9").UserLabel, "Nouveau");
}

TEST_F(UnreadableDevicesFile, ReadableAgainAtTheFirstSaveIsTakenIn) {
  ASSERT_EQ(asOwner([this](Agent& agent) {
              Device d;
              d.MAC = "AA:BB:CC:DD:EE:01";
              d.IP = "10.0.0.7";
              agent.devices().applyPersistence(d);  // seen by a scan before the file could be read
              agent.devices().applyLabel("ip:10.0.0.9", "", "10.0.0.9", "Nouveau", true);
              ::chmod(devicesFile().c_str(), 0600);  // whatever held the file has let go
              agent.devices().saveDevices();
              return 0;
            }),
            0);
  EXPECT_TRUE(keptFiles().empty());
  auto now = decodeDevices(readText(devicesFile()));
  ASSERT_TRUE(now);
  ASSERT_EQ(now->size(), 3u);
  const auto& box = now->at("mac:AA:BB:CC:DD:EE:01");
  EXPECT_EQ(box.UserLabel, "Box");
  EXPECT_TRUE(box.Known);
  EXPECT_EQ(box.IP, "10.0.0.7");
  EXPECT_EQ(box.FirstSeen, "2024-01-01T00:00:00Z");
  EXPECT_NE(box.LastSeen, "2024-01-02T00:00:00Z");
  EXPECT_EQ(box.SeenCount, 4);
  EXPECT_EQ(now->at("mac:AA:BB:CC:DD:EE:02").UserLabel, "Tele");
  EXPECT_EQ(now->at("ip:10.0.0.9").UserLabel, "Nouveau");
}

}  // namespace
}  // namespace qf::test
#endif
