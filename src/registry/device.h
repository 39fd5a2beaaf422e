#pragma once
// The two records that carry a device through the agent, and the two functions that identify one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qf {

namespace json {
class Writer;
}

// One device as a scan reports it.
struct Device {
  std::string IP;
  std::string MAC;
  std::string Hostname;
  std::string Vendor;
  std::string Type = "Appareil";
  std::int64_t Confidence = 35;
  std::vector<std::string> Services;
  std::string SSDP;
  std::string UserLabel;
  bool Known = false;
  std::string FirstSeen;
  std::string LastSeen;
  std::int64_t SeenCount = 0;
  bool Online = true;
  bool ProbableGateway = false;
};

// One registry record: what the agent remembers of a device across scans and restarts.
struct PersistedDevice {
  std::string MAC;
  std::string IP;
  std::string UserLabel;
  bool Known = false;
  std::string FirstSeen;
  std::string LastSeen;
  std::int64_t SeenCount = 0;
};

void writeJson(json::Writer& w, const Device& d);
void writeJson(json::Writer& w, const PersistedDevice& d);

// Six upper-case hexadecimal pairs joined by colons, or "" when the text is no MAC in an accepted form.
std::string normalizeMAC(std::string_view text);
// "mac:<MAC>" when the MAC is valid, else "ip:<address>" when the address text is an IP address, else "".
std::string deviceKey(std::string_view mac, std::string_view ip);

}  // namespace qf
