// An ARP listing: the linear pair finder against the listing's regular expression run by std::regex
// (leftmost-first, backtracking, "." stopping at LF only), and the map built from its pairs.
#include <regex>
#include <string>
#include <vector>

#include "discovery/arp_text.h"
#include "fuzz_check.h"
#include "registry/device.h"

namespace {

using namespace qf;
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
  auto map = arpMapFromText(text);
  check(map.size() <= pairs.size(), "more map entries than pairs");
  for (const auto& [ip, mac] : map) {
    check(mac == normalizeMAC(mac) && !mac.empty(), "a MAC in the map that is not in normal form");
    check(mac != "FF:FF:FF:FF:FF:FF", "the broadcast MAC in the map");
    check(mac != "00:00:00:00:00:00", "the all-zero MAC in the map");
  }
  return 0;
}
