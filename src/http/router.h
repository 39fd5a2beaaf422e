#pragma once
// Exact-path routing: a pattern matches only its own path, "/" catches every other path, and a path
// that is not in clean form is redirected (301) to its cleaned form before any handler runs. A route
// may serve one method only: any other method is answered 405 "Method" here, before its handler runs.
#include <optional>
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
  // A route whose handler answers every method.
  void handle(std::string pattern, Handler h);
  // A route whose handler runs only for `method`, compared exactly (so HEAD and lower-case forms too
  // are refused).
  void handle(std::string pattern, std::string method, Handler h);
  // The handler the router is, for the server or the guard to call.
  Handler handler() const;

 private:
  struct Route {
    std::string pattern;
    std::optional<std::string> method;  // none: every method
    Handler handler;
  };
  boost::asio::awaitable<void> serve(Request& r, Reply& w) const;
  static boost::asio::awaitable<void> run(const Route& route, Request& r, Reply& w);
  std::vector<Route> routes_;
};

}  // namespace qf
