#include "api/scan_types.h"

#include "json/reader.h"
#include "json/writer.h"

namespace qf {

namespace {

constexpr json::Field<ScanRequest> kScanFields[] = {
    {"cidr", &ScanRequest::CIDR},
    {"deep", &ScanRequest::Deep},
};

}  // namespace

ScanRequest readScanRequest(std::string_view body) {
  ScanRequest req;
  auto value = json::parseFirstValue(body);
  if (!value || !value->isObject()) return req;
  json::readFields(value->asObject(), kScanFields, req);  // a wrongly typed member only empties its field
  return req;
}

ScanSummary summarize(const std::vector<Device>& devices) {
  ScanSummary s;
  s.Total = std::int64_t(devices.size());
  for (const auto& d : devices) {
    (d.Known ? s.Known : s.Unknown)++;
    if (d.Online) s.Online++;
  }
  return s;
}

void writeJson(json::Writer& w, const ScanSummary& s) {
  w.beginObject()
      .member("total", s.Total)
      .member("known", s.Known)
      .member("unknown", s.Unknown)
      .member("online", s.Online)
      .endObject();
}

void writeJson(json::Writer& w, const ScanResponse& r) {
  w.beginObject()
      .member("startedAt", r.StartedAt)
      .member("finishedAt", r.FinishedAt)
      .member("durationMs", r.DurationMs)
      .member("cidr", r.CIDR)
      .member("deep", r.Deep)
      .key("devices")
      .beginArray();
  for (const auto& d : r.Devices) writeJson(w, d);
  w.endArray().key("summary");
  writeJson(w, r.Summary);
  w.endObject();
}

}  // namespace qf
