#pragma once
// The one Agent of the process: the shared state every handler, scan and background task works on.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/cancel.h"
#include "core/result.h"
#include "core/scan_lock.h"
#include "core/snapshot_writer.h"
#include "core/wall_time.h"
#include "discovery/sources.h"
#include "http/http_types.h"
#include "registry/device.h"

namespace qf {

using VendorMap = std::unordered_map<std::string, std::string>;  // OUI (6 chars) -> organisation

// Test seams; the program itself passes none of them.
struct AgentOptions {
  std::string dataDir;                   // empty: the user's configuration folder
  std::shared_ptr<ScanSources> sources;  // empty: the real network
  std::string ouiRegistryUrl;            // empty: the IEEE registry
  std::chrono::seconds ouiDownloadLimit{20};
  std::string ouiCaFile;  // empty: the system's certificate authorities
};

class Agent {
 public:
  explicit Agent(AgentOptions options);
  ~Agent();

  // The fields of the agent. mu guards devices, vendors and vendorDate; it is held only inside small
  // synchronous sections, never across a co_await, a file write or network input or output.
  mutable std::shared_mutex mu;
  std::string dataDir;
  std::map<std::string, PersistedDevice> devices;
  VendorMap vendors;
  WallTime vendorDate;
  ScanLock scanMu;

  // Registry (devices.json).
  void loadDevices();
  void applyPersistence(Device& d);
  void labelMerge(const std::string& key, std::string_view mac, std::string_view ip, std::string_view label,
                  bool known);
  void saveDevices();

  // Vendor table (vendors.json) and its import.
  std::string vendorForMAC(std::string_view mac) const;  // caller holds mu for reading
  void loadVendors();
  Status saveVendors();
  Status downloadVendors();
  void ensureVendorDB();

  // Scan.
  boost::asio::awaitable<Result<std::vector<Device>>> scanCIDR(CancelPtr cancel, std::string cidr, bool deep);
  std::vector<NetworkInfo> localNetworks();

  // HTTP handlers.
  boost::asio::awaitable<void> localUI(Request& r, Reply& w);
  boost::asio::awaitable<void> status(Request& r, Reply& w);
  boost::asio::awaitable<void> scan(Request& r, Reply& w);
  boost::asio::awaitable<void> devicesAPI(Request& r, Reply& w);
  boost::asio::awaitable<void> labelDevice(Request& r, Reply& w);
  boost::asio::awaitable<void> updateVendors(Request& r, Reply& w);

  // Blocking work (file writes, reverse DNS, downloads) runs here, never on the I/O threads.
  boost::asio::thread_pool& blockingPool() { return *blocking_; }
  ScanSources& sources() { return *sources_; }
  const AgentOptions& options() const { return options_; }
  SnapshotWriter& devicesWriter() { return devicesWriter_; }
  SnapshotWriter& vendorsWriter() { return vendorsWriter_; }

 private:
  AgentOptions options_;
  std::unique_ptr<boost::asio::thread_pool> blocking_;
  std::shared_ptr<ScanSources> sources_;
  SnapshotWriter devicesWriter_;
  SnapshotWriter vendorsWriter_;

  // devices.json existed at start but could not be read; it must not be replaced unread.
  void takeInDevicesText(const std::string& text);
  bool settleUnreadDevices();
  std::mutex unreadDevicesMu_;
  bool devicesUnread_ = false;
};

// Makes the data folder and the agent, then loads the registry and the vendor table.
Result<std::unique_ptr<Agent>> newAgent(AgentOptions options = {});

// The real network sources of this platform.
std::shared_ptr<ScanSources> makeSystemSources(boost::asio::thread_pool& blocking);

}  // namespace qf
