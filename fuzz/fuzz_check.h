#pragma once
// What every fuzz target shares: a check that ends the run as a finding when a property fails.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace qf::fuzz {

// Aborts, which libFuzzer reports as a crash and saves the input: the differential and property
// checks of the targets must be findings like any sanitizer report.
inline void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz property failed: %s\n", what);
  std::abort();
}

inline std::string_view text(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace qf::fuzz
