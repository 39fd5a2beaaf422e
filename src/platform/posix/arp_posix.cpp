#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/arp.h"
#include "platform/files.h"
#include "platform/posix/proc_arp.h"

namespace qf::platform {

namespace {

constexpr unsigned long kCompleteFlag = 0x2;  // ATF_COM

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

bool isComplete(std::string_view line) {
  // IP address, HW type, Flags, HW address, Mask, Device
  auto f = fields(line);
  if (f.size() < 4 || !f[2].starts_with("0x")) return false;
  std::string flags(f[2].substr(2));
  char* end = nullptr;
  unsigned long value = std::strtoul(flags.c_str(), &end, 16);
  if (flags.empty() || *end != '\0' || !(value & kCompleteFlag)) return false;
  return f[3].find_first_not_of("0:") != std::string_view::npos;
}

}  // namespace

std::string completeArpEntries(std::string_view listing) {
  std::string out;
  while (!listing.empty()) {
    auto nl = listing.find('\n');
    auto line = listing.substr(0, nl);
    if (isComplete(line)) {
      out += line;
      out += '\n';
    }
    if (nl == std::string_view::npos) break;
    listing.remove_prefix(nl + 1);
  }
  return out;
}

boost::asio::awaitable<Result<std::string>> arpListing() {
  // A kernel file that is generated on read: no process to start, and it never blocks.
  auto text = readFile("/proc/net/arp");
  if (!text) co_return text.error();
  co_return completeArpEntries(*text);
}

}  // namespace qf::platform
