// The real network sources: what the scan pipeline learns from this computer's network.
#include "discovery/system_sources.h"

#include "core/coroutines.h"
#include "discovery/arp_map.h"
#include "discovery/local_networks.h"
#include "discovery/services.h"
#include "discovery/ssdp.h"
#include "platform/arp.h"
#include "platform/ping.h"
#include "platform/resolve.h"

namespace qf {

namespace asio = boost::asio;

namespace {

class SystemSources final : public ScanSources {
 public:
  explicit SystemSources(BlockingPool& blocking) : blocking_(blocking), ping_(platform::choosePingMethod()) {}

  asio::awaitable<Status> pingOnce(CancelPtr cancel, Ipv4 ip) override {
    return platform::pingOnce(ping_, std::move(cancel), ip.text());
  }

  asio::awaitable<ArpMap> arpTable() override {
    auto rows = co_await platform::neighbourTable();
    co_return rows ? arpMapOf(*rows) : ArpMap{};
  }

  asio::awaitable<SsdpMap> discoverSSDP(std::chrono::nanoseconds wait, std::optional<Ipv4> via) override {
    return qf::discoverSSDP(wait, via);
  }

  asio::awaitable<Result<std::vector<std::string>>> reverseLookup(Ipv4 ip) override {
    // The system resolver blocks; on the blocking pool the lookups of a scan run side by side.
    auto lookup = runOnPool(blocking_, [ip = ip.text()] { return platform::reverseLookup(ip); });
    co_return co_await std::move(lookup);
  }

  asio::awaitable<std::vector<std::string>> scanServices(CancelPtr cancel, Ipv4 ip) override {
    return qf::scanServices(std::move(cancel), ip);
  }

  std::vector<NetworkInfo> localNetworks() override { return systemLocalNetworks(); }

 private:
  BlockingPool& blocking_;
  platform::PingMethod ping_;
};

}  // namespace

std::shared_ptr<ScanSources> makeSystemSources(BlockingPool& blocking) {
  return std::make_shared<SystemSources>(blocking);
}

}  // namespace qf
