#pragma once
// Exact-path routing: a pattern matches only its own path, "/" catches every other path, and a path
// that is not in clean form is redirected (301) to its cleaned form before any handler runs.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/http_types.h"

namespace qf {

// Lexical clean-up of a URL path: one slash between segments, "." and ".." resolved, rooted, a
// trailing slash kept when the path had one.
std::string cleanPath(std::string_view path);

class Router {
 public:
  void handle(std::string pattern, Handler h);
  // The handler the router is, for the server or the guard to call.
  Handler handler() const;

 private:
  boost::asio::awaitable<void> serve(Request& r, Reply& w) const;
  std::vector<std::pair<std::string, Handler>> routes_;
};

}  // namespace qf
