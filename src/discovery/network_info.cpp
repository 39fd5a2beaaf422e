#include "discovery/network_info.h"

#include "json/writer.h"

namespace qf {

// Every member is always written, also when empty.
void writeJson(json::Writer& w, const NetworkInfo& n) {
  w.beginObject()
      .member("name", n.Name)
      .member("ip", n.IP == Ipv4() ? std::string() : n.IP.text())
      .member("cidr", n.CIDR)
      .member("scanCidr", n.ScanCIDR);
  w.endObject();
}

}  // namespace qf
