#pragma once
// What a scan's probes need, and nothing more: the maker's lookup and the device store.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "discovery/pipeline.h"
#include "registry/device_store.h"

namespace qf {

class StoreSink final : public ScanSink {
 public:
  using VendorLookup = std::function<std::string(std::string_view mac)>;
  StoreSink(DeviceStore& devices, VendorLookup vendorFor)
      : devices_(devices), vendorFor_(std::move(vendorFor)) {}
  std::string vendorForMAC(std::string_view mac) override { return vendorFor_(mac); }
  void applyPersistence(Device& d) override { devices_.applyPersistence(d); }

 private:
  DeviceStore& devices_;
  VendorLookup vendorFor_;
};

}  // namespace qf
