#pragma once
// The one Agent of the process: the wiring of the device store, the vendor store, the scan sources, the
// scan lock and the blocking pool that every handler, scan and background task works with
// (agent/operations.cpp holds the one lock of its own, scanMu; each store's locks are the store's).
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>
#include "core/blocking_pool.h"

#include "core/cancel.h"
#include "core/result.h"
#include "core/save_retry.h"
#include "core/scan_lock.h"
#include "core/wall_time.h"
#include "discovery/sources.h"
#include "registry/device_store.h"
#include "vendors/vendor_store.h"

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

class Agent {
 public:
  explicit Agent(AgentOptions options);
  ~Agent();

  // The data folder, where devices.json and vendors.json live.
  const std::string& dataDir() const { return dataDir_; }

  // The device registry (devices.json): its records, labels and saves.
  DeviceStore& devices() { return devices_; }
  const DeviceStore& devices() const { return devices_; }
  // The registry's save on the blocking pool; the caller resumes once the file is written (or failed).
  boost::asio::awaitable<void> saveDevicesOffIOThreads();

  // Vendor table (vendors.json) and its import.
  VendorStore& vendors() { return vendors_; }
  const VendorStore& vendors() const { return vendors_; }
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
  ScanLock scanMu;
  std::string dataDir_;

  AgentOptions options_;
  // Blocking work (file writes, reverse DNS, downloads) runs here, never on the I/O threads.
  std::unique_ptr<BlockingPool> blocking_;
  std::shared_ptr<ScanSources> sources_;
  // Its save retry waits on the blocking pool, so the retry never runs on an I/O thread.
  DeviceStore devices_;
  VendorStore vendors_;

  // The platform's atomic write, into a data folder that is made again when it has gone.
  Status writeDataFile(const std::string& path, std::string_view bytes);
};

// Makes the data folder and the agent, then loads the registry and the vendor table.
Result<std::unique_ptr<Agent>> newAgent(AgentOptions options = {});

}  // namespace qf
