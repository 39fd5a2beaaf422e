#pragma once
// What a scan's probes need, and nothing more: the maker's lookup and the device store.
#include <string>
#include <string_view>
#include <utility>

#include "discovery/pipeline.h"
#include "registry/device_store.h"
#include "vendors/vendor_store.h"

namespace qf {

class StoreSink final : public ScanSink {
 public:
  StoreSink(DeviceStore& devices, const VendorStore& vendors) : devices_(devices), vendors_(vendors) {}
  std::string vendorForMAC(std::string_view mac) override { return vendors_.vendorForMAC(mac); }
  void applyPersistence(Device& d) override { devices_.applyPersistence(d); }

 private:
  DeviceStore& devices_;
  const VendorStore& vendors_;
};

}  // namespace qf
