#include "http/router.h"

#include "core/ascii.h"
#include "http/reply.h"

namespace qf {

namespace {

// The cleaned path goes back out in a Location header: escape everything but the characters a path
// may hold as they are, so a decoded CR, LF or quote can never break out of the header or the body.
std::string escapePath(std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    bool plain = ascii::isLetter(char(c)) || (c >= '0' && c <= '9') ||
                 std::string_view("-_.~$&+,/:;=@").find(char(c)) != std::string_view::npos;
    if (plain) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string escapeHtml(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string cleanPath(std::string_view p) {
  if (p.empty()) return "/";
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view seg = p.substr(i, j - i);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    i = j + 1;
  }
  std::string out;
  for (auto seg : parts) {
    out += '/';
    out += seg;
  }
  if (out.empty()) return "/";
  // A trailing slash stays, also after a final "." or "..".
  bool trailing = p.back() == '/' || p.ends_with("/.") || p.ends_with("/..") || p == "." || p == "..";
  if (trailing) out += '/';
  return out;
}

void Router::handle(std::string pattern, Handler h) {
  routes_.push_back({std::move(pattern), std::nullopt, std::move(h)});
}

void Router::handle(std::string pattern, std::string method, Handler h) {
  routes_.push_back({std::move(pattern), std::move(method), std::move(h)});
}

Handler Router::handler() const {
  return [this](Request& r, Reply& w) { return serve(r, w); };
}

boost::asio::awaitable<void> Router::serve(Request& r, Reply& w) const {
  std::string clean = cleanPath(r.path);
  if (clean != r.path) {
    std::string location = escapePath(clean);
    if (!r.query.empty()) location += "?" + r.query;
    w.set("Location", location);
    w.set("Content-Type", "text/html; charset=utf-8");
    w.status = 301;
    if (r.method == "GET" || r.method == "HEAD")
      w.body = "<a href=\"" + escapeHtml(location) + "\">Moved Permanently</a>.\n";
    co_return;
  }
  const Route* fallback = nullptr;
  for (const auto& route : routes_) {
    if (route.pattern == r.path) {
      co_await run(route, r, w);
      co_return;
    }
    if (route.pattern == "/") fallback = &route;
  }
  if (fallback) {
    co_await run(*fallback, r, w);
    co_return;
  }
  errorReply(w, "404 page not found", 404);
}

boost::asio::awaitable<void> Router::run(const Route& route, Request& r, Reply& w) {
  if (route.method && *route.method != r.method) {
    errorReply(w, "Method", 405);
    co_return;
  }
  co_await route.handler(r, w);
}

}  // namespace qf
