#include "platform/windows/neighbour_rows.h"

#include <algorithm>
#include <cstdio>

namespace qf::platform {

namespace {

bool isUsable(const NeighbourRow& row) {
  if (!row.ipv4 || row.unreachable || row.macLength != 6) return false;
  if (row.state == NeighbourState::Unreachable || row.state == NeighbourState::Incomplete) return false;
  auto mac = std::span(row.mac).first(6);
  bool allZero = std::all_of(mac.begin(), mac.end(), [](auto b) { return b == 0x00; });
  bool broadcast = std::all_of(mac.begin(), mac.end(), [](auto b) { return b == 0xff; });
  return !allZero && !broadcast;
}

}  // namespace

std::string neighbourListing(std::span<const NeighbourRow> rows) {
  std::string out;
  out.reserve(rows.size() * 36);
  for (const auto& row : rows) {
    if (!isUsable(row)) continue;
    char line[48];
    const auto& a = row.ip;
    const auto& m = row.mac;
    int n = std::snprintf(line, sizeof line, "%u.%u.%u.%u %02X:%02X:%02X:%02X:%02X:%02X\n", a[0], a[1], a[2],
                          a[3], m[0], m[1], m[2], m[3], m[4], m[5]);
    out.append(line, static_cast<std::size_t>(n));
  }
  return out;
}

bool answeredBy(std::span<const EchoReplyRow> replies, const std::array<std::uint8_t, 4>& target) {
  return std::any_of(replies.begin(), replies.end(),
                     [&](const EchoReplyRow& r) { return r.status == kEchoSuccess && r.from == target; });
}

}  // namespace qf::platform
