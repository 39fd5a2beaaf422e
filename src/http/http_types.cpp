#include "http/http_types.h"

#include <algorithm>

#include "core/ascii.h"

namespace qf {

bool headerNameEquals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii::toLower(x) == ascii::toLower(y);
         });
}

std::optional<std::string> Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (headerNameEquals(k, name)) return v;
  return std::nullopt;
}

boost::asio::awaitable<bool> Request::readBody(BodyEnough enough) {
  if (!bodySource) co_return true;
  auto source = std::move(bodySource);
  bodySource = nullptr;
  auto reading = source(std::move(enough));
  co_return co_await std::move(reading);
}

void Reply::set(std::string_view name, std::string value) {
  erase(name);
  headers.emplace_back(std::string(name), std::move(value));
}

void Reply::erase(std::string_view name) {
  std::erase_if(headers, [&](const auto& h) { return headerNameEquals(h.first, name); });
}

const std::string* Reply::find(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (headerNameEquals(k, name)) return &v;
  return nullptr;
}

}  // namespace qf
