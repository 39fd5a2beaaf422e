#pragma once
#include <string>
#include <vector>

namespace qf {

namespace json {
class Writer;
}

// One local private IPv4 network of this computer.
struct NetworkInfo {
  std::string Name;
  std::string IP;
  std::string CIDR;
  std::string ScanCIDR;
};

void writeJson(json::Writer& w, const NetworkInfo& n);

}  // namespace qf
