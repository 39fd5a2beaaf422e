#include "api/label_request.h"

#include "json/reader.h"

namespace qf {

std::optional<LabelRequest> decodeLabelRequest(std::string_view body) {
  auto parsed = json::parseFirstValue(body);
  if (!parsed) return std::nullopt;
  LabelRequest req;
  if (parsed->isNull()) return req;
  if (!parsed->isObject()) return std::nullopt;
  bool ok = true;
  json::forEachField(parsed->asObject(), {"mac", "ip", "userLabel", "known"},
                     [&](int field, const json::Value& v) {
                       switch (field) {
                         case 0:
                           ok = json::readText(v, req.MAC) && ok;
                           break;
                         case 1:
                           ok = json::readText(v, req.IP) && ok;
                           break;
                         case 2:
                           ok = json::readText(v, req.UserLabel) && ok;
                           break;
                         case 3:
                           ok = json::readBool(v, req.Known) && ok;
                           break;
                       }
                     });
  if (!ok) return std::nullopt;
  return req;
}

}  // namespace qf
