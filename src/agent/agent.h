#pragma once
// The one Agent of the process: the shared state every handler, scan and background task works on,
// and the operations that lock it (agent/operations.cpp holds every acquisition of mu).
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>
#include "core/blocking_pool.h"

#include "core/cancel.h"
#include "core/result.h"
#include "core/save_retry.h"
#include "core/scan_lock.h"
#include "core/snapshot_writer.h"
#include "core/wall_time.h"
#include "discovery/sources.h"
#include "registry/devices_file.h"
#include "vendors/vendor_table.h"

namespace qf {

// Test seams; the program itself passes none of them.
struct AgentOptions {
  std::string dataDir;                        // empty: the user's configuration folder
  std::shared_ptr<ScanSources> sources;       // empty: the real network
  std::string ouiRegistryBase;                // where the lists' paths begin; empty: the IEEE registry
  std::chrono::seconds ouiDownloadLimit{20};  // for each list
  std::string ouiCaFile;                      // empty: the system's certificate authorities
  RetryWaits saveRetry;                       // the waits before a failed devices.json save is tried again
};

// The vendor table's size and import time, read together.
struct VendorSummary {
  std::size_t entries = 0;
  WallTime updated;
};

// A copy of the whole vendor table with its import time, read together.
struct VendorTable {
  VendorMap rows;
  WallTime updated;
};

class Agent {
 public:
  explicit Agent(AgentOptions options);
  ~Agent();

  // The data folder, where devices.json and vendors.json live.
  const std::string& dataDir() const { return dataDir_; }

  // Registry (devices.json).
  void loadDevices();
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
  void saveDevices();
  // The last chance of a label answered "ok" whose save failed: saves now when the file is behind,
  // and does nothing otherwise. For the end of the process.
  void saveDevicesIfBehind();
  // The save on the blocking pool; the caller resumes once the file is written (or failed).
  boost::asio::awaitable<void> saveDevicesOffIOThreads();

  // Vendor table (vendors.json) and its import.
  std::string vendorForMAC(std::string_view mac) const;
  VendorSummary vendorSummary() const;
  VendorTable vendorTable() const;
  // Swaps in a whole new table and its time; readers see the old one or the new one, never a mix.
  void replaceVendors(VendorMap table, WallTime updated);
  void loadVendors();
  Status saveVendors();
  Status downloadVendors();
  // The download on the blocking pool; it runs to its end even when the caller is gone.
  boost::asio::awaitable<Status> downloadVendorsOffIOThreads();
  void ensureVendorDB();
  // Runs ensureVendorDB on a task of its own and returns at once.
  void ensureVendorDBInBackground();

  // Scan.
  // The one scan's place, held until the last copy of the pointer is dropped; null while another scan
  // holds it. Never waits.
  std::shared_ptr<ScanGuard> claimScan();
  boost::asio::awaitable<Result<std::vector<Device>>> scanCIDR(CancelPtr cancel, std::string cidr, bool deep);
  std::vector<NetworkInfo> localNetworks();

 private:
  // mu guards devices, vendors and vendorDate; it is held only inside small synchronous sections, never
  // across a co_await, a file write or network input or output.
  mutable std::shared_mutex mu;
  DeviceMap devices;
  VendorMap vendors;
  WallTime vendorDate;
  ScanLock scanMu;
  std::string dataDir_;

  AgentOptions options_;
  // Blocking work (file writes, reverse DNS, downloads) runs here, never on the I/O threads.
  std::unique_ptr<BlockingPool> blocking_;
  std::shared_ptr<ScanSources> sources_;
  SnapshotWriter devicesWriter_;
  SnapshotWriter vendorsWriter_;
  // Its timer waits on the blocking pool, so the retry never runs on an I/O thread.
  SaveRetry devicesRetry_;

  std::string path(std::string_view file) const;  // inside dataDir
  // The platform's atomic write, into a data folder that is made again when it has gone.
  Status writeDataFile(const std::string& path, std::string_view bytes);

  void writeDevicesSnapshot();

  // devices.json existed at start but could not be read; it must not be replaced unread.
  void takeInDevices(DeviceMap loaded);
  bool settleUnreadDevices();
  std::mutex unreadDevicesMu_;
  bool devicesUnread_ = false;
};

// Makes the data folder and the agent, then loads the registry and the vendor table.
Result<std::unique_ptr<Agent>> newAgent(AgentOptions options = {});

}  // namespace qf
