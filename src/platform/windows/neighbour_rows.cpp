#include "platform/windows/neighbour_rows.h"

#include <algorithm>

namespace qf::platform {

namespace {

NeighbourState stateOf(const NeighbourRow& row) {
  using System = SystemNeighbourState;
  if (row.unreachable || row.state == System::Unreachable || row.state == System::Incomplete)
    return NeighbourState::Unresolved;
  return row.state == System::Permanent ? NeighbourState::Permanent : NeighbourState::Resolved;
}

}  // namespace

std::optional<Neighbour> neighbourOf(const NeighbourRow& row) {
  if (!row.ipv4 || row.macLength != 6) return std::nullopt;
  Neighbour n{Ipv4(row.ip), {}, stateOf(row)};
  std::copy_n(row.mac.begin(), 6, n.mac.begin());
  return n;
}

std::vector<Neighbour> knownNeighbours(std::span<const NeighbourRow> rows) {
  std::vector<Neighbour> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    auto n = neighbourOf(row);
    if (n && macKnown(*n)) out.push_back(*n);
  }
  return out;
}

bool answeredBy(std::span<const EchoReplyRow> replies, const std::array<std::uint8_t, 4>& target) {
  return std::any_of(replies.begin(), replies.end(),
                     [&](const EchoReplyRow& r) { return r.status == kEchoSuccess && r.from == target; });
}

}  // namespace qf::platform
