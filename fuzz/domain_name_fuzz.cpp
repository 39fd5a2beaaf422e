// Reverse DNS names: the one-pass check against a reference that splits the name into its labels.
#include <string>
#include <vector>

#include "discovery/domain_name.h"
#include "fuzz_check.h"

namespace {

bool referenceWellFormed(std::string_view name) {
  if (name == ".") return true;
  if (name.ends_with('.')) name.remove_suffix(1);
  if (name.empty() || name.size() > 253) return false;
  bool allDigits = true;
  while (true) {
    auto dot = name.find('.');
    std::string_view label = name.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      bool digit = c >= '0' && c <= '9';
      if (!letter && !digit && c != '-' && c != '_') return false;
      if (!digit) allDigits = false;
    }
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  return !allDigits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  auto name = qf::fuzz::text(data, size);
  qf::fuzz::check(qf::isWellFormedDomainName(name) == referenceWellFormed(name),
                  "a name judged differently from its labels");
  return 0;
}
