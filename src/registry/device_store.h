#pragma once
// The device registry of the process: the map of records and its lock, devices.json's writer and the
// retry of a failed save, and the rule that a devices.json which could not be read at start is never
// replaced unread. registry/device_store.cpp holds every acquisition of its locks and states their rules.
#include <boost/asio/any_io_executor.hpp>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/save_retry.h"
#include "core/snapshot_writer.h"
#include "registry/devices_file.h"

namespace qf {

// What the store needs from its owner.
struct DeviceStoreSetup {
  std::string dataDir;                   // where devices.json and its kept copies live
  SnapshotWriter::WriteFile writeFile;   // the atomic write of one data file
  SnapshotWriter::Report report;         // told when a save fails, and when the file has caught up
  boost::asio::any_io_executor retryOn;  // where a failed save waits and is tried again
  RetryWaits retryWaits;
};

class DeviceStore {
 public:
  explicit DeviceStore(DeviceStoreSetup setup);
  DeviceStore(const DeviceStore&) = delete;
  DeviceStore& operator=(const DeviceStore&) = delete;

  // Reads devices.json into the registry; before any other task uses the store.
  void loadDevices();
  // Merges one scanned device into its record and fills in the device's history, label and mark.
  void applyPersistence(Device& d);
  void applyLabel(const std::string& key, std::string_view mac, std::string_view ip, std::string_view label,
                  bool known);
  // A copy of every record, the most recently seen first.
  std::vector<PersistedDevice> devicesByLastSeen() const;
  // A copy of the registry by key, and its wholesale replacement (for tools and tests that set up or
  // inspect a registry without scanning).
  DeviceMap copyDevices() const;
  void replaceDevices(DeviceMap devices);
  // Saves devices.json; when that fails, it is saved again in the background until a save lands.
  // Blocks on the file: never on an I/O thread.
  void saveDevices();
  // The last chance of a label answered "ok" whose save failed: saves now when the file is behind,
  // and does nothing otherwise. For the end of the process.
  void saveDevicesIfBehind();
  // Calls off a waiting retry and plans none afterwards: the owner calls it before it waits for the
  // retry's executor to run out of work, which a waiting retry would never do.
  void stopRetry();

 private:
  std::string path(std::string_view file) const;  // inside the data folder
  void writeSnapshot();
  void takeIn(DeviceMap loaded);
  bool settleUnread();

  const std::string dataDir_;
  // mu_ guards devices_; it is held only inside small synchronous sections.
  mutable std::shared_mutex mu_;
  DeviceMap devices_;
  SnapshotWriter writer_;
  SaveRetry retry_;
  // devices.json existed at start but could not be read; it must not be replaced unread.
  std::mutex unreadMu_;
  bool unread_ = false;
};

}  // namespace qf
