#pragma once
// Body and reply of POST /api/scan.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "registry/device.h"

namespace qf {

namespace json {
class Writer;
}

struct ScanRequest {
  std::string CIDR;  // empty: the first local network's scan range
  bool Deep = false;
};

struct ScanSummary {
  std::int64_t Total = 0;
  std::int64_t Known = 0;
  std::int64_t Unknown = 0;
  std::int64_t Online = 0;
};

struct ScanResponse {
  std::string StartedAt;
  std::string FinishedAt;
  std::int64_t DurationMs = 0;
  std::string CIDR;
  bool Deep = false;
  std::vector<Device> Devices;
  ScanSummary Summary;
};

// Leniently: a body that is empty, not JSON, or not an object gives the defaults, and a member of
// the wrong type keeps its default while the other still applies.
ScanRequest readScanRequest(std::string_view body);
ScanSummary summarize(const std::vector<Device>& devices);

void writeJson(json::Writer& w, const ScanSummary& s);
void writeJson(json::Writer& w, const ScanResponse& r);

}  // namespace qf
