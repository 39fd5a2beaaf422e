#include "agent/origins.h"

#include "agent/constants.h"

namespace qf {

std::set<std::string> allowedOrigins() {
  std::string domain(kSiteDomain);
  return {"https://" + domain, "https://www." + domain};
}

}  // namespace qf
