#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "core/ascii.h"
#include "platform/arp.h"
#include "platform/files.h"
#include "platform/posix/proc_arp.h"

namespace qf::platform {

namespace {

constexpr unsigned long kCompleteFlag = 0x2;   // ATF_COM
constexpr unsigned long kPermanentFlag = 0x4;  // ATF_PERM

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

std::optional<unsigned long> flagsOf(std::string_view field) {
  if (!field.starts_with("0x") || field.size() == 2) return std::nullopt;
  unsigned long value = 0;
  auto [end, ec] = std::from_chars(field.data() + 2, field.data() + field.size(), value, 16);
  if (ec != std::errc{} || end != field.data() + field.size()) return std::nullopt;
  return value;
}

// "xx:xx:xx:xx:xx:xx" in hexadecimal of either case, as the kernel writes an Ethernet address.
std::optional<MacBytes> macOfField(std::string_view field) {
  MacBytes mac{};
  if (field.size() != 17) return std::nullopt;
  for (size_t i = 0; i < mac.size(); ++i) {
    int high = ascii::hexValue(field[3 * i]), low = ascii::hexValue(field[3 * i + 1]);
    if (high < 0 || low < 0 || (i < 5 && field[3 * i + 2] != ':')) return std::nullopt;
    mac[i] = std::uint8_t(high << 4 | low);
  }
  return mac;
}

std::optional<Neighbour> rowOf(std::string_view line) {
  // IP address, HW type, Flags, HW address, Mask, Device
  auto f = fields(line);
  if (f.size() < 4) return std::nullopt;
  auto address = Ipv4::parse(f[0]);
  auto flags = flagsOf(f[2]);
  auto mac = macOfField(f[3]);
  if (!address || !flags || !mac) return std::nullopt;
  auto state = !(*flags & kCompleteFlag)   ? NeighbourState::Unresolved
               : (*flags & kPermanentFlag) ? NeighbourState::Permanent
                                           : NeighbourState::Resolved;
  return Neighbour{*address, *mac, state};
}

}  // namespace

std::vector<Neighbour> procArpRows(std::string_view listing) {
  std::vector<Neighbour> out;
  while (!listing.empty()) {
    auto nl = listing.find('\n');
    if (auto row = rowOf(listing.substr(0, nl))) out.push_back(*row);
    if (nl == std::string_view::npos) break;
    listing.remove_prefix(nl + 1);
  }
  return out;
}

boost::asio::awaitable<Result<std::vector<Neighbour>>> neighbourTable() {
  // A kernel file that is generated on read: no process to start, and it never blocks.
  auto text = readFile("/proc/net/arp");
  if (!text) co_return text.error();
  auto rows = procArpRows(*text);
  std::erase_if(rows, [](const Neighbour& n) { return !macKnown(n); });
  co_return rows;
}

}  // namespace qf::platform
