#include <cctype>

#include "platform/https.h"

namespace qf::platform {

namespace {

bool isHttps(std::string_view url) {
  constexpr std::string_view scheme = "https:";
  if (url.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  return true;
}

}  // namespace

bool redirectAllowed(std::string_view start, std::string_view next) {
  return !isHttps(start) || isHttps(next);
}

Error refusedRedirect(std::string_view next) {
  return Error{"redirection refusee vers une adresse non https: " + std::string(next)};
}

}  // namespace qf::platform
