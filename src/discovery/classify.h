#pragma once
// Guesses the kind of a scanned device from the words the scan learned about it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "registry/device.h"

namespace qf {

struct TypeRule {
  std::vector<std::string_view> keywords;  // lower-case, tried in order
  std::string_view type;
  std::int64_t confidence;
};

struct TypeGuess {
  std::string type;
  std::int64_t confidence;
};

// The rules in the order they are tried; the first rule with a matching keyword wins.
const std::vector<TypeRule>& typeRules();

// Searches the lower-cased host name, maker, SSDP text and services for the rules' keywords.
TypeGuess inferType(const Device& d);

}  // namespace qf
