#include "http/request_target.h"

#include "core/ascii.h"

namespace qf {

bool splitTarget(std::string_view target, std::string& path, std::string& query) {
  if (target.starts_with("http://") || target.starts_with("https://")) {
    auto start = target.find("//") + 2;
    auto slash = target.find_first_of("/?", start);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  if (target.empty() || target[0] != '/') return false;
  auto q = target.find('?');
  std::string_view rawPath = target.substr(0, q);
  if (q != std::string_view::npos) query.assign(target.substr(q + 1));
  path.clear();
  for (size_t i = 0; i < rawPath.size(); ++i) {
    if (rawPath[i] != '%') {
      path += rawPath[i];
      continue;
    }
    if (i + 2 >= rawPath.size() || ascii::hexValue(rawPath[i + 1]) < 0 || ascii::hexValue(rawPath[i + 2]) < 0)
      return false;
    path += char(ascii::hexValue(rawPath[i + 1]) * 16 + ascii::hexValue(rawPath[i + 2]));
    i += 2;
  }
  return true;
}

}  // namespace qf
