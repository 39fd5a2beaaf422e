#include "platform/temporary_names.h"

#include <atomic>

#include "platform/files.h"

namespace qf::platform {

namespace {

constexpr std::string_view kInfix = ".tmp-";

// Consumes a run of one or more decimal digits at the front of s.
bool takeNumber(std::string_view& s) {
  size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  s.remove_prefix(n);
  return n > 0;
}

}  // namespace

unsigned nextTemporaryNumber() {
  static std::atomic<unsigned> counter{0};
  return counter++;
}

std::string temporaryNameFor(const std::string& path, unsigned long processId, unsigned counter) {
  return path + std::string(kInfix) + std::to_string(processId) + "-" + std::to_string(counter);
}

bool isTemporaryNameOf(std::string_view name, std::string_view target) {
  if (name.substr(0, target.size()) != target) return false;
  name.remove_prefix(target.size());
  if (name.substr(0, kInfix.size()) != kInfix) return false;
  name.remove_prefix(kInfix.size());
  if (!takeNumber(name) || name.substr(0, 1) != "-") return false;
  name.remove_prefix(1);
  return takeNumber(name) && name.empty();
}

void removeStaleTemporaries(const std::string& folder, std::string_view target) {
  auto names = listFolder(folder);
  if (!names) return;
  for (const auto& name : *names)
    if (isTemporaryNameOf(name, target)) removeFile(joinPath(folder, name));  // a folder stays
}

}  // namespace qf::platform
