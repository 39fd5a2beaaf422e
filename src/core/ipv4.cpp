#include "core/ipv4.h"

namespace qf {

std::string Ipv4::text() const {
  auto o = octets();
  return std::to_string(o[0]) + "." + std::to_string(o[1]) + "." + std::to_string(o[2]) + "." +
         std::to_string(o[3]);
}

std::string Ipv4Range::text() const {
  return network.text() + "/" + std::to_string(bits);
}

}  // namespace qf
