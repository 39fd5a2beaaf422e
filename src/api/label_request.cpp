#include "api/label_request.h"

#include "json/reader.h"

namespace qf {

namespace {

constexpr json::Field<LabelRequest> kLabelFields[] = {
    {"mac", &LabelRequest::MAC},
    {"ip", &LabelRequest::IP},
    {"userLabel", &LabelRequest::UserLabel},
    {"known", &LabelRequest::Known},
};

}  // namespace

std::optional<LabelRequest> decodeLabelRequest(std::string_view body) {
  auto parsed = json::parseFirstValue(body);
  if (!parsed) return std::nullopt;
  LabelRequest req;
  if (parsed->isNull()) return req;
  if (!parsed->isObject()) return std::nullopt;
  bool ok = json::readFields(parsed->asObject(), kLabelFields, req);
  if (!ok) return std::nullopt;
  return req;
}

}  // namespace qf
