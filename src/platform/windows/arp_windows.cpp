// The neighbour table comes from IP Helper as rows. Where the call fails, "arp -a" itself is read:
// one section per interface, a header line naming the interface's own address (no MAC, so it pairs
// with nothing), then one line per entry.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
// clang-format on

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/arp.h"
#include "platform/process.h"
#include "platform/windows/arp_text.h"
#include "platform/windows/neighbour_rows.h"

namespace qf::platform {

namespace {

static_assert(static_cast<int>(SystemNeighbourState::Unreachable) == NlnsUnreachable &&
              static_cast<int>(SystemNeighbourState::Incomplete) == NlnsIncomplete &&
              static_cast<int>(SystemNeighbourState::Permanent) == NlnsPermanent);

NeighbourRow fromSystem(const MIB_IPNET_ROW2& r) {
  NeighbourRow row;
  row.ipv4 = r.Address.si_family == AF_INET;
  if (row.ipv4) std::memcpy(row.ip.data(), &r.Address.Ipv4.sin_addr, 4);
  row.macLength = std::min<std::size_t>(r.PhysicalAddressLength, row.mac.size());
  std::memcpy(row.mac.data(), r.PhysicalAddress, row.macLength);
  row.state = static_cast<SystemNeighbourState>(r.State);
  row.unreachable = r.IsUnreachable;
  return row;
}

std::optional<std::vector<Neighbour>> systemTable() {
  MIB_IPNET_TABLE2* table = nullptr;
  if (::GetIpNetTable2(AF_INET, &table) != NO_ERROR || !table) return std::nullopt;
  std::vector<NeighbourRow> rows;
  rows.reserve(table->NumEntries);
  for (ULONG i = 0; i < table->NumEntries; ++i) rows.push_back(fromSystem(table->Table[i]));
  ::FreeMibTable(table);
  return knownNeighbours(rows);
}

boost::asio::awaitable<Result<std::vector<Neighbour>>> arpCommand() {
  ProgramCall call{"arp", {"-a"}, true, std::chrono::milliseconds{10000}};
  auto outcome = co_await runProcess(std::move(call), nullptr);
  if (!outcome) co_return outcome.error();
  // Whatever a failing run printed is not used.
  if (outcome->exitCode != 0) co_return Error{"arp -a: exit status " + std::to_string(outcome->exitCode)};
  auto listed = neighboursFromArpText(outcome->output);
  std::erase_if(listed, [](const Neighbour& n) { return !macKnown(n); });
  co_return listed;
}

}  // namespace

// GCC 12 warns that the frame's destruction frees the rows' storage as if it lay inside the frame
// (-Wfree-nonheap-object, a known false positive of its flow analysis: GCC bug 99098). The rows are a
// vector of their own, moved into the result; the lab scan under Wine takes this path on every scan.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#endif
boost::asio::awaitable<Result<std::vector<Neighbour>>> neighbourTable() {
  if (auto rows = systemTable()) co_return std::move(*rows);
  co_return co_await arpCommand();
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace qf::platform
