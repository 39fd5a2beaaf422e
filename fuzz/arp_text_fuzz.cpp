// An "arp -a" listing: the linear pair finder against the listing's regular expression run by std::regex
// (leftmost-first, backtracking, "." stopping at LF only), and the rows built from its pairs.
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/windows/arp_text.h"
#include "registry/device.h"

namespace {

using namespace qf;
using namespace qf::platform;
using fuzz::check;

// std::regex recurses for each character it consumes; beyond this the reference could overflow the
// stack under the sanitizers, so longer listings are only checked against the map's own rules.
constexpr std::size_t kReferenceLimit = 2048;

std::vector<std::pair<std::string, std::string>> referencePairs(std::string text) {
  // In the ECMAScript grammar "." refuses CR as well as LF; here CR is an ordinary character, so it is
  // replaced by another byte that no part of the pattern but "." can match.
  for (char& c : text)
    if (c == '\r') c = '\x01';
  static const std::regex pattern(R"((\d{1,3}(?:\.\d{1,3}){3}).*?([0-9a-f]{2}(?:[:-][0-9a-f]{2}){5}))",
                                  std::regex::ECMAScript | std::regex::icase);
  std::vector<std::pair<std::string, std::string>> out;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
    out.emplace_back((*it)[1].str(), (*it)[2].str());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  auto text = fuzz::text(data, size);
  auto pairs = findArpPairs(text);
  if (size <= kReferenceLimit) {
    auto expected = referencePairs(std::string(text));
    check(pairs.size() == expected.size(), "a different number of pairs than the regular expression");
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      check(pairs[i].ip == expected[i].first, "an address other than the regular expression's");
      check(pairs[i].mac == expected[i].second, "a MAC other than the regular expression's");
    }
  }
  // One row per pair whose address is strict dotted decimal, in order, with the pair's own MAC.
  auto rows = neighboursFromArpText(text);
  std::size_t next = 0;
  for (const auto& pair : pairs) {
    auto address = Ipv4::parse(pair.ip);
    if (!address) continue;
    check(next < rows.size(), "a pair with a dotted address and no row");
    if (next >= rows.size()) break;
    const auto& row = rows[next++];
    check(row.address == *address, "a row with another address than its pair");
    char mac[18];
    std::snprintf(mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X", row.mac[0], row.mac[1], row.mac[2],
                  row.mac[3], row.mac[4], row.mac[5]);
    check(mac == normalizeMAC(pair.mac), "a row with another MAC than its pair");
    check((row.state == NeighbourState::Unresolved) == (row.mac == MacBytes{}),
          "a row unresolved other than by the all-zero MAC");
  }
  check(next == rows.size(), "more rows than pairs with a dotted address");
  return 0;
}
