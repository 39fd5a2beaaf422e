// One SSDP answer datagram: the text made of its Server and Location values.
#include <string>

#include "discovery/ssdp.h"
#include "fuzz_check.h"
#include "text/unicode.h"

using namespace qf;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  auto datagram = fuzz::text(data, size);
  std::string found = ssdpText(datagram);
  check(text::trimSpace(found) == found, "an SSDP text with white space at an end");
  if (!found.empty()) {
    std::string lowered = text::toLower(datagram);
    check(lowered.find("server:") != std::string::npos || lowered.find("location:") != std::string::npos,
          "an SSDP text from a datagram with neither header");
  }
  // A datagram that the answer is cut to (the receive buffer) reads as well.
  ssdpText(datagram.substr(0, size / 2));
  return 0;
}
