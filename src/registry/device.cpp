#include "registry/device.h"

#include "core/ascii.h"
#include "core/ip_text.h"
#include "json/writer.h"
#include "text/unicode.h"

namespace qf {

void writeJson(json::Writer& w, const Device& d) {
  w.beginObject()
      .member("ip", d.IP)
      .memberOmitEmpty("mac", d.MAC)
      .memberOmitEmpty("hostname", d.Hostname)
      .memberOmitEmpty("vendor", d.Vendor)
      .member("type", d.Type)
      .member("confidence", d.Confidence)
      .memberOmitEmpty("services", d.Services)
      .memberOmitEmpty("ssdp", d.SSDP)
      .memberOmitEmpty("userLabel", d.UserLabel)
      .member("known", d.Known)
      .memberOmitEmpty("firstSeen", d.FirstSeen)
      .memberOmitEmpty("lastSeen", d.LastSeen)
      .memberOmitEmpty("seenCount", d.SeenCount)
      .member("online", d.Online)
      .memberOmitEmptyBool("probableGateway", d.ProbableGateway)
      .endObject();
}

void writeJson(json::Writer& w, const PersistedDevice& d) {
  w.beginObject()
      .memberOmitEmpty("mac", d.MAC)
      .memberOmitEmpty("ip", d.IP)
      .memberOmitEmpty("userLabel", d.UserLabel)
      .member("known", d.Known)
      .memberOmitEmpty("firstSeen", d.FirstSeen)
      .memberOmitEmpty("lastSeen", d.LastSeen)
      .memberOmitEmpty("seenCount", d.SeenCount)
      .endObject();
}

namespace {

char upperHex(char c) {
  return ascii::hexValue(c) < 0 ? 0 : ascii::toUpper(c);
}

}  // namespace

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
