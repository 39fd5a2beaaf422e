#include "platform/windows/adapter_gateway.h"

namespace qf::platform {

bool hasIPv4Gateway(const IP_ADAPTER_ADDRESSES& adapter) {
  for (const auto* g = adapter.FirstGatewayAddress; g; g = g->Next)
    if (g->Address.lpSockaddr && g->Address.lpSockaddr->sa_family == AF_INET) return true;
  return false;
}

}  // namespace qf::platform
