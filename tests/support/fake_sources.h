#pragma once
// Scan sources without a network: what the neighbours "hold" is set by the test, every call is
// recorded, and pings and reverse lookups can be held back to show the scan's concurrency and its
// cancellation. All waits are bounded, so a faulty pipeline fails a test instead of hanging it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>

#include "discovery/sources.h"

namespace qf::test {

class FakeSources : public ScanSources {
 public:
  // Set these before a scan starts.
  ArpMap arp;
  SsdpMap ssdp;
  std::vector<NetworkInfo> networks;
  std::map<Ipv4, std::vector<std::string>> names;     // reverse DNS; absent: the lookup fails
  std::map<Ipv4, std::vector<std::string>> services;  // open services by address

  enum class Hold { None, UntilCancelled, UntilReleased };
  void holdPings(Hold how);
  // Ends every held ping and holds no new ones.
  void release();
  // Holds each call until that many calls have been in flight at once.
  void holdPingsUntilInFlight(std::size_t n);
  void holdLookupsUntilInFlight(std::size_t n);

  struct Log {
    std::vector<std::string> events;  // "ping", "ping-end", "arp", "ssdp", "lookup", "services"
    std::vector<Ipv4> pinged;         // in the order the pings started
    std::size_t pingsEnded = 0;
    std::size_t pingsEndedByCancel = 0;
    std::size_t maxPingsInFlight = 0;
    std::set<const CancelToken*> pingContexts;
    std::vector<std::chrono::nanoseconds> ssdpWaits;
    std::vector<std::optional<Ipv4>> ssdpVia;
    std::vector<Ipv4> lookedUp;
    std::size_t lookupsEnded = 0;
    std::size_t maxLookupsInFlight = 0;
    std::vector<Ipv4> servicesProbed;
    std::set<const CancelToken*> serviceContexts;
    int arpCalls = 0;
    int networkCalls = 0;
    std::size_t count(const std::string& event) const;
  };
  Log log() const;
  // Waits (at most `limit`) until the log satisfies `ready`; false on time-out.
  bool waitUntil(const std::function<bool(const Log&)>& ready,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  boost::asio::awaitable<Status> pingOnce(CancelPtr cancel, Ipv4 ip) override;
  boost::asio::awaitable<ArpMap> arpTable() override;
  boost::asio::awaitable<SsdpMap> discoverSSDP(std::chrono::nanoseconds wait,
                                               std::optional<Ipv4> via) override;
  boost::asio::awaitable<Result<std::vector<std::string>>> reverseLookup(Ipv4 ip) override;
  boost::asio::awaitable<std::vector<std::string>> scanServices(CancelPtr cancel, Ipv4 ip) override;
  std::vector<NetworkInfo> localNetworks() override;

 private:
  struct Gate {
    std::size_t inFlight = 0;
    std::size_t openAt = 0;  // 0: never holds
    bool open = false;
    void enter(std::size_t& maxInFlight);
  };
  void record(const std::string& event);
  bool pingHeld(const CancelPtr& cancel) const;

  mutable std::mutex m_;
  mutable std::condition_variable changed_;
  Log log_;
  Hold hold_ = Hold::None;
  bool released_ = false;
  Gate pingGate_;
  Gate lookupGate_;
};

}  // namespace qf::test
