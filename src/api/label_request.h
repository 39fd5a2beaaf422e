#pragma once
// The body of POST /api/device/label.
#include <optional>
#include <string>
#include <string_view>

namespace qf {

struct LabelRequest {
  std::string MAC;
  std::string IP;
  std::string UserLabel;
  bool Known = false;
};

// Reads the first JSON value of the body; whatever follows it is ignored. Nothing when the body holds
// no complete JSON value, a value that is neither an object nor null, or a member of the wrong type.
std::optional<LabelRequest> decodeLabelRequest(std::string_view body);

}  // namespace qf
