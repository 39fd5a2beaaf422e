#include "discovery/domain_name.h"

#include "core/ascii.h"

namespace qf {

namespace {

constexpr size_t kMaxName = 253;
constexpr size_t kMaxLabel = 63;

}  // namespace

bool isWellFormedDomainName(std::string_view name) {
  if (name == ".") return true;
  if (name.empty() || name.size() > kMaxName + 1) return false;
  if (name.size() == kMaxName + 1 && name.back() != '.') return false;
  char last = '.';  // as if a dot came before the first label
  bool nonNumeric = false;
  size_t label = 0;
  for (char c : name) {
    if (ascii::isLetter(c) || c == '_') {
      nonNumeric = true;
      ++label;
    } else if (c >= '0' && c <= '9') {
      ++label;
    } else if (c == '-') {
      if (last == '.') return false;
      nonNumeric = true;
      ++label;
    } else if (c == '.') {
      if (last == '.' || last == '-' || label == 0 || label > kMaxLabel) return false;
      label = 0;
    } else {
      return false;
    }
    last = c;
  }
  return last != '-' && label <= kMaxLabel && nonNumeric;
}

}  // namespace qf
