// The neighbour table comes from IP Helper, turned into the same "address MAC" lines an "arp -a"
// listing gives the portable reader. Where the call fails, "arp -a" itself is read: one section per
// interface, a header line naming the interface's own address (no MAC, so it pairs with nothing),
// then one line per entry, handed over whole with its CR LF.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
// clang-format on

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/arp.h"
#include "platform/process.h"
#include "platform/windows/neighbour_rows.h"

namespace qf::platform {

namespace {

static_assert(static_cast<int>(NeighbourState::Unreachable) == NlnsUnreachable &&
              static_cast<int>(NeighbourState::Incomplete) == NlnsIncomplete &&
              static_cast<int>(NeighbourState::Permanent) == NlnsPermanent);

NeighbourRow fromSystem(const MIB_IPNET_ROW2& r) {
  NeighbourRow row;
  row.ipv4 = r.Address.si_family == AF_INET;
  if (row.ipv4) std::memcpy(row.ip.data(), &r.Address.Ipv4.sin_addr, 4);
  row.macLength = std::min<std::size_t>(r.PhysicalAddressLength, row.mac.size());
  std::memcpy(row.mac.data(), r.PhysicalAddress, row.macLength);
  row.state = static_cast<NeighbourState>(r.State);
  row.unreachable = r.IsUnreachable;
  return row;
}

std::optional<std::string> systemTable() {
  MIB_IPNET_TABLE2* table = nullptr;
  if (::GetIpNetTable2(AF_INET, &table) != NO_ERROR || !table) return std::nullopt;
  std::vector<NeighbourRow> rows;
  rows.reserve(table->NumEntries);
  for (ULONG i = 0; i < table->NumEntries; ++i) rows.push_back(fromSystem(table->Table[i]));
  ::FreeMibTable(table);
  return neighbourListing(rows);
}

boost::asio::awaitable<Result<std::string>> arpCommand() {
  ProgramCall call{"arp", {"-a"}, true, std::chrono::milliseconds{10000}};
  auto outcome = co_await runProcess(std::move(call), nullptr);
  if (!outcome) co_return outcome.error();
  // Whatever a failing run printed is not used.
  if (outcome->exitCode != 0) co_return Error{"arp -a: exit status " + std::to_string(outcome->exitCode)};
  co_return std::move(outcome->output);
}

}  // namespace

boost::asio::awaitable<Result<std::string>> arpListing() {
  if (auto listing = systemTable()) co_return std::move(*listing);
  co_return co_await arpCommand();
}

}  // namespace qf::platform
