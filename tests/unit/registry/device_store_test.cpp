// The device store on a scratch folder of its own, without an agent.
#include "registry/device_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "support/temp_dir.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace qf {
namespace {

namespace fs = std::filesystem;

// Enough records that taking them in lasts while the other saves wait to settle the file.
DeviceMap olderRegistry() {
  DeviceMap devices;
  for (int n = 0; n < 2000; ++n) {
    PersistedDevice d;
    d.IP = "10.0." + std::to_string(n / 256) + "." + std::to_string(n % 256);
    d.UserLabel = "Appareil " + std::to_string(n);
    d.FirstSeen = "2024-01-01T00:00:00Z";
    d.SeenCount = 3;
    devices.emplace("ip:" + d.IP, d);
  }
  return devices;
}

// devices.json could not be read at start (a folder stands in its place, which no read gets through, as
// root too) and is a readable file again by the first saves, which all start at once. Each save settles
// the unread file before it writes, and the file's records must be taken in once only: taken in twice,
// their sightings would count double.
TEST(DeviceStore, AFileReadableAgainIsTakenInOnceBySavesRacingToSettleIt) {
  constexpr int kRounds = 5, kSavers = 4;
  const DeviceMap older = olderRegistry();
  for (int round = 0; round < kRounds; ++round) {
    test::TempDir dir;
    const std::string file = platform::joinPath(dir.path(), kDevicesFile);
    fs::create_directory(file);
    boost::asio::io_context retries;  // never run: every save here lands
    DeviceStore store({.dataDir = dir.path(),
                       .writeFile = platform::writeFileAtomic,
                       .report = {},
                       .retryOn = retries.get_executor(),
                       .retryWaits = {}});
    store.loadDevices();
    ASSERT_TRUE(store.copyDevices().empty());
    fs::remove(file);
    ASSERT_TRUE(platform::writeFileAtomic(file, encodeDevices(older)).ok());

    std::atomic<int> ready{0};
    std::vector<std::thread> savers;
    for (int i = 0; i < kSavers; ++i)
      savers.emplace_back([&] {
        ready.fetch_add(1);
        while (ready.load() < kSavers) std::this_thread::yield();
        store.saveDevices();
      });
    for (auto& t : savers) t.join();
    store.stopRetry();

    auto devices = store.copyDevices();
    int countedTwice = 0;
    for (const auto& [key, record] : devices) countedTwice += record.SeenCount != 3;
    EXPECT_EQ(devices.size(), older.size()) << "round " << round;
    EXPECT_EQ(countedTwice, 0) << "round " << round;
    auto onDisk = platform::readFile(file);
    ASSERT_TRUE(onDisk);
    EXPECT_TRUE(*onDisk == encodeDevices(older))
        << "round " << round << ": the file is not the older registry";
    if (HasFailure()) return;
  }
}

// What tells a rewrite of devices.json: the atomic write puts a new file in its place.
struct DevicesFileIdentity {
  std::uint64_t inode = 0;  // 0 where the platform has none (Windows): the time alone tells
  fs::file_time_type written;
  bool operator==(const DevicesFileIdentity&) const = default;
};

DevicesFileIdentity devicesFileIdentity(const std::string& file) {
  DevicesFileIdentity id{.inode = 0, .written = fs::last_write_time(file)};
#if !defined(_WIN32)
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) id.inode = st.st_ino;
#endif
  return id;
}

// The last save at the end of the process: it writes a file left behind by a failed save, so the label
// that save carried is not lost, and leaves a file that is up to date as it is.
TEST(DeviceStore, TheLastSaveWritesOnlyAFileLeftBehind) {
  test::TempDir dir;
  const std::string file = platform::joinPath(dir.path(), kDevicesFile);
  bool diskFull = false;
  int writes = 0;
  boost::asio::io_context retries;  // never run: only the last save may catch the file up
  DeviceStore store({.dataDir = dir.path(),
                     .writeFile = [&](const std::string& path, std::string_view bytes) -> Status {
                       ++writes;
                       if (diskFull) return Error{"disque plein"};
                       return platform::writeFileAtomic(path, bytes);
                     },
                     .report = {},
                     .retryOn = retries.get_executor(),
                     .retryWaits = {}});
  store.loadDevices();
  store.applyLabel("ip:10.0.0.1", "", "10.0.0.1", "Imprimante", true);
  store.saveDevices();
  ASSERT_EQ(writes, 1);
  const auto saved = devicesFileIdentity(file);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a rewrite now has a later time
  store.saveDevicesIfBehind();
  EXPECT_EQ(writes, 1) << "the last save rewrote a file that was not behind";
  EXPECT_TRUE(devicesFileIdentity(file) == saved) << "the last save replaced a file that was not behind";

  diskFull = true;
  store.applyLabel("ip:10.0.0.2", "", "10.0.0.2", "Television", true);
  store.saveDevices();
  const int tried = writes;
  diskFull = false;
  store.saveDevicesIfBehind();
  store.stopRetry();
  EXPECT_EQ(writes, tried + 1) << "the last save did not write a file left behind";
  auto onDisk = platform::readFile(file);
  ASSERT_TRUE(onDisk);
  EXPECT_TRUE(*onDisk == encodeDevices(store.copyDevices()))
      << "the label whose save failed was lost at the last save";
}

}  // namespace
}  // namespace qf
