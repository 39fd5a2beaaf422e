#pragma once
// The scan of one admitted range: ping sweep, ARP, SSDP, then one probe per candidate.
#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/cancel.h"
#include "core/result.h"
#include "discovery/sources.h"
#include "registry/device.h"

namespace qf {

// The two things a probe needs from the owner of the vendor table and the registry.
class ScanSink {
 public:
  virtual ~ScanSink() = default;
  virtual std::string vendorForMAC(std::string_view mac) = 0;  // "" when unknown
  // Merges the device into the registry and fills in its history, label and mark.
  virtual void applyPersistence(Device& d) = 0;
};

// The devices found, in ascending address order; an error only when the range has no host list.
// Only the pings and the service probes stop early when cancel is set.
boost::asio::awaitable<Result<std::vector<Device>>> scanRange(ScanSources& sources, ScanSink& sink,
                                                              CancelPtr cancel, std::string cidr, bool deep);

}  // namespace qf
