#include "platform/windows/arp_text.h"

#include <optional>

#include "core/ascii.h"

namespace qf::platform {

namespace {

constexpr size_t kMacLength = 17;
constexpr size_t kNone = std::string_view::npos;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool macAt(std::string_view line, size_t p) {
  if (line.size() - p < kMacLength) return false;
  for (size_t k = 0; k < kMacLength; ++k) {
    char c = line[p + k];
    bool ok = k % 3 == 2 ? (c == ':' || c == '-') : isHex(c);
    if (!ok) return false;
  }
  return true;
}

// One line and, for every position, where the nearest MAC token at or after it starts.
class Line {
 public:
  explicit Line(std::string_view text) : text_(text), nextMac_(text.size() + 1, kNone) {
    for (size_t p = text.size(); p-- > 0;) nextMac_[p] = macAt(text, p) ? p : nextMac_[p + 1];
  }

  // The pair whose address starts at `start`, if any.
  std::optional<ArpPair> pairAt(size_t start) const {
    size_t end = addressEnd(start, 0);
    if (end == kNone) return std::nullopt;
    size_t mac = nextMac_[end];
    return ArpPair{text_.substr(start, end - start), text_.substr(mac, kMacLength)};
  }

  size_t nextMac(size_t p) const { return nextMac_[p]; }
  size_t size() const { return text_.size(); }

 private:
  // Octets are tried longest first, as a greedy repetition backtracks: the first way to read four
  // octets from `p` that still leaves a MAC token after the address gives the address's end.
  size_t addressEnd(size_t p, int octet) const {
    size_t digits = 0;
    while (digits < 3 && p + digits < text_.size() && isDigit(text_[p + digits])) ++digits;
    for (; digits >= 1; --digits) {
      size_t after = p + digits;
      if (octet == 3) {
        if (nextMac_[after] != kNone) return after;
        continue;
      }
      if (after < text_.size() && text_[after] == '.') {
        size_t end = addressEnd(after + 1, octet + 1);
        if (end != kNone) return end;
      }
    }
    return kNone;
  }

  std::string_view text_;
  std::vector<size_t> nextMac_;
};

// The bytes of a token that macAt accepted.
MacBytes macOfToken(std::string_view token) {
  MacBytes mac{};
  for (size_t i = 0; i < mac.size(); ++i)
    mac[i] = std::uint8_t(ascii::hexValue(token[3 * i]) << 4 | ascii::hexValue(token[3 * i + 1]));
  return mac;
}

void pairsOfLine(std::string_view text, std::vector<ArpPair>& out) {
  Line line(text);
  size_t p = 0;
  while (p < line.size() && line.nextMac(p) != kNone) {
    auto pair = line.pairAt(p);
    if (!pair) {
      ++p;
      continue;
    }
    out.push_back(*pair);
    p = size_t(pair->mac.data() - text.data()) + kMacLength;
  }
}

}  // namespace

std::vector<ArpPair> findArpPairs(std::string_view text) {
  std::vector<ArpPair> out;
  while (true) {
    auto nl = text.find('\n');
    pairsOfLine(text.substr(0, nl), out);
    if (nl == kNone) return out;
    text.remove_prefix(nl + 1);
  }
}

std::vector<Neighbour> neighboursFromArpText(std::string_view text) {
  std::vector<Neighbour> out;
  for (const auto& pair : findArpPairs(text)) {
    auto address = Ipv4::parse(pair.ip);
    if (!address) continue;  // octets beyond 255 or with leading zeros name no address
    Neighbour n{*address, macOfToken(pair.mac)};
    // Windows lists a neighbour it could not resolve with the all-zero MAC: no device answered there.
    if (n.mac == MacBytes{}) n.state = NeighbourState::Unresolved;
    out.push_back(n);
  }
  return out;
}

}  // namespace qf::platform
