#pragma once
#include <string>

#include <vector>
#include "core/ipv4.h"

namespace qf {

namespace json {
class Writer;
}

// One local private IPv4 network of this computer.
struct NetworkInfo {
  std::string Name;
  Ipv4 IP;  // 0.0.0.0, never an address of a listed network, is written as ""
  std::string CIDR;
  std::string ScanCIDR;

  bool operator==(const NetworkInfo&) const = default;
};

void writeJson(json::Writer& w, const NetworkInfo& n);

}  // namespace qf
