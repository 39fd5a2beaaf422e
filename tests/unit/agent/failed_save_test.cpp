// A save of devices.json that fails (a full disk, a read-only folder, another program holding the file)
// is tried again in the background until it lands, without a further request; a newer save that lands
// first calls the retry off.
#include <cstdio>
#include <filesystem>
#include <future>

#include "registry_fixture.h"
#include "support/held_file.h"

namespace qf::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kMac = "AA:BB:CC:DD:EE:01";
const std::string kKey = "mac:" + kMac;

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class FailedSave : public ::testing::Test {
 protected:
  std::unique_ptr<Agent> agentWith(RetryWaits waits) { return agentIn(dir.path(), {.saveRetry = waits}); }
  std::string devicesFile() const { return platform::joinPath(dir.path(), kDevicesFile); }
  // The label devices.json holds for the test's device; "" when none, or no readable file.
  std::string labelOnDisk() const {
    auto text = platform::readFile(devicesFile());
    auto devices = text ? decodeDevices(*text) : std::nullopt;
    if (!devices || !devices->count(kKey)) return "";
    return devices->at(kKey).UserLabel;
  }
  void label(Agent& agent, const std::string& text) {
    agent.devices().applyLabel(kKey, kMac, "", text, true);
    agent.devices().saveDevices();
  }

  TempDir dir;
};

// A folder in the file's place makes the rename fail, as root too and on every platform.
TEST_F(FailedSave, LandsOnceTheFaultIsGoneWithNoFurtherRequest) {
  auto agent = agentWith({.first = 50ms, .most = 200ms});
  fs::create_directory(devicesFile());
  label(*agent, "Box");
  ASSERT_TRUE(fs::is_directory(devicesFile()));  // the save did fail
  std::this_thread::sleep_for(300ms);            // retries fail as well meanwhile
  fs::remove(devicesFile());
  EXPECT_TRUE(waitFor([&] { return labelOnDisk() == "Box"; }, 20s));
}

TEST_F(FailedSave, TheRetryStopsOnceANewerSaveHasLanded) {
  auto agent = agentWith({.first = 300ms, .most = 300ms});
  fs::create_directory(devicesFile());
  label(*agent, "Box");
  fs::remove(devicesFile());
  label(*agent, "Box du salon");  // lands, and calls the planned retry off
  ASSERT_EQ(labelOnDisk(), "Box du salon");
  // Anything the retry wrote would replace this.
  writeText(devicesFile(), "written by hand");
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(readText(devicesFile()), "written by hand");
}

TEST_F(FailedSave, AnAgentWithARetryPlannedEndsAtOnce) {
  auto agent = agentWith({.first = 20ms, .most = 20ms});
  fs::create_directory(devicesFile());  // stays: every retry fails and plans the next
  label(*agent, "Box");
  std::this_thread::sleep_for(100ms);
  auto ended = std::async(std::launch::async, [&] { agent.reset(); });
  if (ended.wait_for(20s) != std::future_status::ready) {
    ADD_FAILURE() << "the agent did not end: its blocking pool waits for the retry";
    std::_Exit(1);  // the future's destructor would wait for ever
  }
}

#if defined(_WIN32)
// Another program holds devices.json for longer than the replace's own retries last: the label reaches
// the file soon after the release, with no further request, and a restarted agent has it.
TEST_F(FailedSave, ALabelSavedWhileTheFileIsHeldLandsAfterTheRelease) {
  auto agent = agentWith({});  // the product's waits
  label(*agent, "Box");
  ASSERT_EQ(labelOnDisk(), "Box");
  HeldFile holder(devicesFile(), 3s);
  ASSERT_TRUE(holder.held());
  label(*agent, "Box du salon");
  EXPECT_EQ(labelOnDisk(), "Box");  // the save met the held file
  auto released = holder.release();
  ASSERT_TRUE(waitFor([&] { return labelOnDisk() == "Box du salon"; }, 20s));
  auto landed = std::chrono::steady_clock::now();
  std::printf("label on disk %lld ms after the release\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(landed - released).count()));
  agent.reset();
  agent = agentWith({});
  EXPECT_EQ(agent->devices().copyDevices().at(kKey).UserLabel, "Box du salon");
}
#endif

}  // namespace
}  // namespace qf::test
