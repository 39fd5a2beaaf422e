#pragma once
#include <cstddef>

namespace qf::text {

struct LowerPair {
  char32_t from, to;
};
extern const LowerPair kLowerPairs[];  // sorted by `from`
extern const std::size_t kLowerPairCount;

}  // namespace qf::text
