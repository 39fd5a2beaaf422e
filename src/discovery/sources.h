#pragma once
// Everything the scan pipeline learns from the network comes through this one interface, so unit
// tests drive the pipeline with fakes and the product and the lab tests with the real sources.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/cancel.h"
#include "core/ipv4.h"
#include "core/result.h"
#include "discovery/network_info.h"

namespace qf {

using ArpMap = std::map<Ipv4, std::string>;   // address -> MAC text in normal form
using SsdpMap = std::map<Ipv4, std::string>;  // address -> "server location"

class ScanSources {
 public:
  virtual ~ScanSources() = default;
  // One echo request with a 350 ms wait. Fails at once when cancel is already set; a running ping
  // is stopped at once when it is set.
  virtual boost::asio::awaitable<Status> pingOnce(CancelPtr cancel, Ipv4 ip) = 0;
  virtual boost::asio::awaitable<ArpMap> arpTable() = 0;
  // The search leaves from `via`, this computer's own address on the scanned network, when it has one
  // there; otherwise along the system's route for the multicast group.
  virtual boost::asio::awaitable<SsdpMap> discoverSSDP(std::chrono::nanoseconds wait,
                                                       std::optional<Ipv4> via) = 0;
  // Names from the system resolver, as it gives them; an error when the lookup fails.
  virtual boost::asio::awaitable<Result<std::vector<std::string>>> reverseLookup(Ipv4 ip) = 0;
  // Sorted "Name:port" texts of the well-known services that accepted a connection.
  virtual boost::asio::awaitable<std::vector<std::string>> scanServices(CancelPtr cancel, Ipv4 ip) = 0;
  virtual std::vector<NetworkInfo> localNetworks() = 0;
};

}  // namespace qf
