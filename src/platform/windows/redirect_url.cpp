#include "platform/windows/redirect_url.h"

#include <cctype>

namespace qf::platform {

namespace {

bool hasScheme(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s) {
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

}  // namespace

std::optional<std::string> resolveRedirect(std::string_view base, std::string_view location) {
  location = location.substr(0, location.find('#'));
  if (location.empty()) return std::nullopt;
  if (hasScheme(location)) return std::string(location);
  auto schemeEnd = base.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  auto scheme = base.substr(0, schemeEnd);
  if (location.starts_with("//")) return std::string(scheme) + ":" + std::string(location);
  auto pathStart = base.find_first_of("/?#", schemeEnd + 3);
  auto origin = base.substr(0, pathStart);
  auto path = pathStart == std::string_view::npos ? std::string_view("/") : base.substr(pathStart);
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty()) path = "/";
  if (location.starts_with("/")) return std::string(origin) + std::string(location);
  if (location.starts_with("?")) return std::string(origin) + std::string(path) + std::string(location);
  auto folder = path.substr(0, path.rfind('/') + 1);
  return std::string(origin) + std::string(folder) + std::string(location);
}

bool isFollowedRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace qf::platform
