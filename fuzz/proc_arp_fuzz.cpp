// The kernel's /proc/net/arp listing: every row comes from one line of the input, in order, with the
// address and MAC that line names; written back in the kernel's layout the rows read the same.
#include <cstdio>
#include <string>

#include "fuzz_check.h"
#include "platform/posix/proc_arp.h"

using namespace qf;
using namespace qf::platform;
using fuzz::check;

namespace {

std::string macText(const MacBytes& m) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  return text;
}

unsigned flagsOf(NeighbourState state) {
  switch (state) {
    case NeighbourState::Unresolved:
      return 0x0;
    case NeighbourState::Resolved:
      return 0x2;
    case NeighbourState::Permanent:
      return 0x6;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  auto listing = fuzz::text(data, size);
  auto rows = procArpRows(listing);

  // Each row names the address at the start of a later line than the one before, and its MAC.
  std::string_view rest = listing;
  for (const auto& row : rows) {
    bool found = false;
    while (!rest.empty() && !found) {
      auto nl = rest.find('\n');
      std::string line(rest.substr(0, nl));
      rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
      for (char& c : line)
        if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
      auto address = row.address.text();
      auto start = line.find_first_not_of(" \t");
      auto end = start == std::string::npos ? start : start + address.size();
      found = end < line.size() && line.compare(start, address.size(), address) == 0 &&
              (line[end] == ' ' || line[end] == '\t') && line.find(macText(row.mac)) != std::string::npos;
    }
    check(found, "a row that is not read from a line of the listing");
  }

  std::string written = "IP address       HW type     Flags       HW address            Mask     Device\n";
  for (const auto& row : rows) {
    char line[128];
    std::snprintf(line, sizeof line, "%-16s 0x1         0x%-9x %s     *        lan0\n",
                  row.address.text().c_str(), flagsOf(row.state), macText(row.mac).c_str());
    written += line;
  }
  check(procArpRows(written) == rows, "rows that read otherwise once written back");
  return 0;
}
