#include "registry/device.h"

#include "core/ascii.h"
#include "core/ip_text.h"
#include "json/writer.h"
#include "registry/persisted_fields.h"
#include "text/unicode.h"

namespace qf {

namespace {

template <class T>
void writeField(json::Writer& w, const PersistedField<T>& f, const T& value) {
  if (f.writtenWhenEmpty || !isEmptyValue(value)) w.member(f.name, value);
}

char upperHex(char c) {
  return ascii::hexValue(c) < 0 ? 0 : ascii::toUpper(c);
}

}  // namespace

void writeJson(json::Writer& w, const Device& d) {
  w.beginObject()
      .member(persistedName(&Device::IP), d.IP)
      .memberOmitEmpty(persistedName(&Device::MAC), d.MAC)
      .memberOmitEmpty("hostname", d.Hostname)
      .memberOmitEmpty("vendor", d.Vendor)
      .member("type", d.Type)
      .member("confidence", d.Confidence)
      .memberOmitEmpty("services", d.Services)
      .memberOmitEmpty("ssdp", d.SSDP);
  // What the registry keeps of the device, as its list shows it.
  forEachPersistedField([&](const auto& f) {
    if (!fromDevice(f)) writeField(w, f, d.*f.device);
  });
  w.member("online", d.Online).memberOmitEmptyBool("probableGateway", d.ProbableGateway).endObject();
}

void writeJson(json::Writer& w, const PersistedDevice& d) {
  w.beginObject();
  forEachPersistedField([&](const auto& f) { writeField(w, f, d.*f.record); });
  w.endObject();
}

// Either separator may be used between any two pairs. Upper-casing cannot turn a non-ASCII character
// into a hexadecimal digit, so checking byte by byte gives the same answer as upper-casing first.
std::string normalizeMAC(std::string_view text) {
  std::string_view s = text::trimSpace(text);
  constexpr size_t kLength = 17;
  if (s.size() != kLength) return "";
  std::string out(kLength, ':');
  for (size_t i = 0; i < kLength; ++i) {
    if (i % 3 == 2) {
      if (s[i] != ':' && s[i] != '-') return "";
      continue;
    }
    char c = upperHex(s[i]);
    if (c == 0) return "";
    out[i] = c;
  }
  return out;
}

std::string deviceKey(std::string_view mac, std::string_view ip) {
  std::string m = normalizeMAC(mac);
  if (!m.empty()) return "mac:" + m;
  if (parseIP(ip)) return "ip:" + std::string(ip);
  return "";
}

}  // namespace qf
