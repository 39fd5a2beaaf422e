// The kernel's /proc/net/arp listing: only whole lines of the input are kept, each of them complete
// with a MAC that is not all zeros, and keeping is idempotent.
#include <string>

#include "fuzz_check.h"
#include "platform/posix/proc_arp.h"

using namespace qf;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  auto listing = fuzz::text(data, size);
  std::string kept = platform::completeArpEntries(listing);
  check(kept.empty() || kept.back() == '\n', "a kept line without its line end");
  check(platform::completeArpEntries(kept) == kept, "keeping the kept lines drops some");
  // Every kept line is a line of the input, in order.
  std::string_view rest = listing, lines = kept;
  while (!lines.empty()) {
    auto line = lines.substr(0, lines.find('\n') + 1);
    lines.remove_prefix(line.size());
    std::string_view body = line.substr(0, line.size() - 1);
    bool found = false;
    while (!rest.empty() && !found) {
      auto nl = rest.find('\n');
      found = rest.substr(0, nl) == body;
      rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    }
    check(found, "a kept line that is not a line of the listing");
  }
  return 0;
}
