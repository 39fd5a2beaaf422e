#pragma once
// The shape a name from reverse DNS must have before the agent shows it to anyone.
#include <string_view>

namespace qf {

// Labels of 1 to 63 letters, digits, "-" or "_" joined by single dots, no label starting or ending
// with "-", at most 253 characters (254 with a final dot), and not all digits; "." alone is accepted.
bool isWellFormedDomainName(std::string_view name);

}  // namespace qf
