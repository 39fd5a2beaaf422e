// The IP Helper's adapter list gives every interface with its addresses, on-link prefix lengths, type
// and interface metric in one call; the routing table adds the default routes' metrics.
// winsock2.h must come before iphlpapi.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <memory>
#include <optional>
#include <span>

#include "platform/interfaces.h"
#include "platform/prefix_mask.h"
#include "platform/windows/adapter_gateway.h"
#include "platform/windows/wide.h"

namespace qf::platform {

namespace {

// The gateways tell which adapter the computer reaches the world through.
constexpr ULONG kFlags =
    GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_INCLUDE_GATEWAYS;

std::optional<InterfaceAddress> addressOf(const IP_ADAPTER_UNICAST_ADDRESS& u) {
  const sockaddr* sa = u.Address.lpSockaddr;
  if (!sa) return std::nullopt;
  InterfaceAddress a;
  a.kind = InterfaceAddress::Kind::Network;
  if (sa->sa_family == AF_INET && u.Address.iSockaddrLength >= int(sizeof(sockaddr_in))) {
    const auto* b =
        reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in*>(sa)->sin_addr);
    a.ip.assign(b, b + 4);
  } else if (sa->sa_family == AF_INET6 && u.Address.iSockaddrLength >= int(sizeof(sockaddr_in6))) {
    const auto* b =
        reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr);
    a.ip.assign(b, b + 16);
  } else {
    return std::nullopt;  // another family's address, which no caller reads
  }
  a.mask = maskOf(u.OnLinkPrefixLength, a.ip.size());
  return a;
}

// The IPv4 routing table, freed on destruction; empty when it cannot be read.
class RoutingTable {
 public:
  RoutingTable() {
    if (::GetIpForwardTable2(AF_INET, &table_) != NO_ERROR) table_ = nullptr;
  }
  RoutingTable(const RoutingTable&) = delete;
  RoutingTable& operator=(const RoutingTable&) = delete;
  ~RoutingTable() {
    if (table_) ::FreeMibTable(table_);
  }
  std::optional<std::span<const MIB_IPFORWARD_ROW2>> rows() const {
    if (!table_) return std::nullopt;
    return std::span<const MIB_IPFORWARD_ROW2>(table_->Table, table_->NumEntries);
  }

 private:
  MIB_IPFORWARD_TABLE2* table_ = nullptr;
};

}  // namespace

Result<std::vector<NetInterface>> listInterfaces() {
  // The list can grow between the size query and the call; a few tries with the size asked for.
  ULONG size = 16 * 1024;
  std::unique_ptr<std::uint8_t[]> buffer;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    rc = ::GetAdaptersAddresses(AF_UNSPEC, kFlags, nullptr,
                                reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
  }
  std::vector<NetInterface> out;
  if (rc == ERROR_NO_DATA) return out;
  if (rc != NO_ERROR) return Error{"GetAdaptersAddresses: " + win::errorText(rc)};
  // Without the routes an adapter with a gateway still counts, weighed by its interface metric alone.
  RoutingTable routes;

  for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.get()); adapter;
       adapter = adapter->Next) {
    NetInterface itf;
    itf.name = adapter->FriendlyName ? win::toUtf8(adapter->FriendlyName) : std::string(adapter->AdapterName);
    itf.up = adapter->OperStatus == IfOperStatusUp;
    itf.loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
    itf.broadcast = isBroadcastType(adapter->IfType);
    itf.defaultRouteMetric = defaultRouteMetric(*adapter, routes.rows());
    for (const auto* u = adapter->FirstUnicastAddress; u; u = u->Next)
      if (auto a = addressOf(*u)) itf.addresses.push_back(std::move(*a));
    if (!itf.addresses.empty()) out.push_back(std::move(itf));
  }
  return out;
}

}  // namespace qf::platform
