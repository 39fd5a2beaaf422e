// Address and range texts, as a scan request, the ARP listing and the registry give them: the
// address reader against the C library's, and the range rules against each other. The input is two
// texts separated by the first line feed.
#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <string>

#include "core/ip_text.h"
#include "core/ipv4.h"
#include "discovery/scan_range.h"
#include "fuzz_check.h"
#include "registry/device.h"

namespace {

using namespace qf;
using fuzz::check;

// The C library reads the same forms: strict dotted decimal, and IPv6 with "::" and a dotted tail.
void compareWithLibc(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return;
  std::string s(text);
  auto ours = parseIP(text);
  std::array<std::uint8_t, 16> theirs{};
  bool dotted = inet_pton(AF_INET, s.c_str(), theirs.data() + 12) == 1;
  bool read = dotted || inet_pton(AF_INET6, s.c_str(), theirs.data()) == 1;
  check(bool(ours) == read, "an address read differently from the C library");
  // The IPv4 type reads exactly what the C library reads as IPv4, to the same number.
  auto v4 = Ipv4::parse(text);
  check(bool(v4) == dotted, "an IPv4 address read differently from the C library");
  if (v4) {
    std::uint32_t network = 0;
    inet_pton(AF_INET, s.c_str(), &network);
    check(v4->value() == ntohl(network), "an IPv4 address with another value than the C library's");
  }
  if (!ours) return;
  check(ours->dotted == dotted, "an address of another family than the C library's");
  auto bytes = ours->bytes;
  if (dotted) std::fill(bytes.begin(), bytes.begin() + 12, 0);
  check(bytes == theirs, "an address with other bytes than the C library's");
  if (dotted) check(Ipv4(ours->v4()).text() == text, "a dotted address that does not write back as read");
}

void checkRange(std::string_view cidr, std::string_view other) {
  auto range = parseCIDR(cidr);
  if (range) check(range->bits >= 0 && range->bits <= range->addr.bitLength(), "a prefix beyond the address");
  auto sweep = sweepRange(cidr);
  if (safePrivateCIDR(cidr)) check(bool(sweep), "an admitted range that cannot be swept");
  if (!sweep) return;
  check(sweep->contains(Ipv4(range->addr.v4())),
        "a range that does not hold the address it was written with");
  auto hosts = hostsOf(*sweep);
  check(hosts.size() <= 254, "a range of more than 256 addresses");
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    check(sweep->contains(hosts[i]), "a host outside its range");
    check(hosts[i] != sweep->network, "the network address among the hosts");
    if (i > 0) check(hosts[i - 1] < hosts[i], "hosts out of order");
  }
  if (auto address = Ipv4::parse(other)) {
    Ipv4 broadcast(sweep->network.value() | ~Ipv4Range::maskOf(sweep->bits));
    bool host = sweep->contains(*address) && *address != sweep->network && *address != broadcast;
    bool listed = std::binary_search(hosts.begin(), hosts.end(), *address);
    check(listed == (host && sweep->bits <= 30), "an address of the range listed or left out wrongly");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  auto input = fuzz::text(data, size);
  auto nl = input.find('\n');
  std::string_view a = input.substr(0, nl), b = nl == std::string_view::npos ? "" : input.substr(nl + 1);
  compareWithLibc(a);
  checkRange(a, b);
  auto x = Ipv4::parse(a), y = Ipv4::parse(b);
  if (x && y) check((*x < *y) == (x->octets() < y->octets()), "IPv4 order other than the octets' order");
  std::string mac = normalizeMAC(a);
  check(normalizeMAC(mac) == mac, "a normal MAC that normalizes to something else");
  std::string key = deviceKey(a, b);
  check(key.empty() || key.starts_with("mac:") || key.starts_with("ip:"), "a device key of another kind");
  return 0;
}
