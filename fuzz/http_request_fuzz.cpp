// The bytes of a connection as the server reads them: each request parsed, its target split, then the
// guard and the router with the agent's six routes (handlers that record the hit and read the bodies
// the real ones read). The bytes are parsed once whole and once in two pieces, which must agree.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/error.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "api/label_request.h"
#include "api/scan_types.h"
#include "fuzz_check.h"
#include "http/guard.h"
#include "http/request_parser.h"
#include "http/request_target.h"
#include "http/response_bytes.h"
#include "http/router.h"
#include "http/server.h"

namespace {

using namespace qf;
using fuzz::check;

struct Parsed {
  std::string method, target, body;
  HeaderList headers;
  bool keepAlive = false;
  unsigned version = 0;
};

// The requests the bytes hold, in order, up to the first that cannot be read (flagged by `failed`).
struct Connection {
  std::vector<Parsed> requests;
  bool failed = false;
};

bool operator==(const Parsed& a, const Parsed& b) {
  return a.method == b.method && a.target == b.target && a.body == b.body && a.headers == b.headers &&
         a.keepAlive == b.keepAlive && a.version == b.version;
}

Connection parseConnection(std::string_view bytes, std::size_t split) {
  const ServerOptions limits;
  Connection out;
  std::string pending;
  std::size_t fed = 0;
  while (true) {
    RequestParser parser(limits.bodyKeep);
    parser.header_limit(std::uint32_t(limits.headerLimit));
    parser.body_limit(boost::none);
    parser.eager(true);
    while (!parser.is_done()) {
      // Only what has "arrived" so far is offered: the first piece, then the rest.
      std::size_t arrived = fed < split ? split : bytes.size();
      pending.append(bytes.substr(fed, arrived - fed));
      fed = arrived;
      boost::beast::error_code ec;
      std::size_t used = parser.put(boost::asio::buffer(pending), ec);
      pending.erase(0, used);
      // The client stopped mid-request (a body part may be taken without an error while more is due).
      bool stuck = ec == boost::beast::http::error::need_more || (!ec && used == 0 && pending.empty());
      if (stuck && fed == bytes.size()) return out;
      if (ec == boost::beast::http::error::need_more) continue;
      if (ec) {
        out.failed = true;
        return out;
      }
    }
    out.requests.push_back(
        {parser.method, parser.target, parser.body, parser.headers, parser.keep_alive(), parser.version});
    if (!parser.keep_alive() || (pending.empty() && fed == bytes.size())) return out;
  }
}

bool hasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

struct Outcome {
  std::string hit;  // the route whose handler ran, "" for none
  Reply reply;
};

Outcome serve(const Handler& guarded, Request& req) {
  Outcome out;
  boost::asio::io_context io;
  boost::asio::co_spawn(io, guarded(req, out.reply), boost::asio::detached);
  io.run();
  return out;
}

// The agent's routes and their methods ("" for every method).
const std::pair<const char*, const char*> kRoutes[] = {
    {"/", ""},
    {"/api/status", "GET"},
    {"/api/scan", "POST"},
    {"/api/devices", "GET"},
    {"/api/device/label", "POST"},
    {"/api/vendors/update", "POST"},
};

Handler agentRoutes(std::string& hit) {
  auto router = std::make_shared<Router>();
  for (auto [path, method] : kRoutes) {
    std::string pattern = path;
    Handler h = [&hit, pattern](Request& r, Reply&) -> boost::asio::awaitable<void> {
      hit = pattern;
      co_await r.readBody();
      if (pattern == "/api/scan") readScanRequest(r.body);
      if (pattern == "/api/device/label") decodeLabelRequest(r.body);
    };
    if (*method)
      router->handle(pattern, method, std::move(h));
    else
      router->handle(pattern, std::move(h));
  }
  std::set<std::string> origins{"https://quillfen.fr", "https://www.quillfen.fr"};
  // Who listens on a port is no part of the input: pages on even ports count as the user's own.
  LocalPageCheck localPage = [](const std::string&, const LocalPage& page) { return page.port % 2 == 0; };
  return security(origins, localPage, [router](Request& r, Reply& w) { return router->handler()(r, w); });
}

void checkReply(const Request& req, const Outcome& out) {
  for (const auto& [name, value] : out.reply.headers)
    check(!hasLineBreak(name) && !hasLineBreak(value), "a reply header holds a line break");
  if (!out.hit.empty()) {
    check(cleanPath(req.path) == req.path, "a handler ran for a path that is not clean");
    check(req.method != "OPTIONS", "a handler ran for a preflight");
    check(out.hit == req.path || out.hit == "/", "a handler ran for another path");
    for (auto [path, method] : kRoutes)
      check(out.hit != path || !*method || req.method == method,
            "a handler ran for a method it does not serve");
  }
  if (out.reply.status == 301) {
    // Following the redirect must reach a handler, never another redirect.
    const std::string* location = out.reply.find("Location");
    check(location != nullptr, "a redirect without Location");
    std::string path, query;
    check(splitTarget(*location, path, query), "a redirect to a target the server refuses");
    check(cleanPath(path) == path, "a redirect to a path that is not clean");
  }
  Reply copy = out.reply;
  std::string bytes = responseBytes(copy, req.method == "HEAD", true, 11);
  check(bytes.find("\r\n\r\n") != std::string::npos, "a reply without the end of its header");
}

void serveAll(const Connection& conn) {
  std::string hit;
  Handler guarded = agentRoutes(hit);
  for (const auto& p : conn.requests) {
    Request req;
    req.method = p.method;
    req.target = p.target;
    req.headers = p.headers;
    req.body = p.body;
    if (req.method == "OPTIONS" && req.target == "*") continue;  // answered by the server itself
    if (!splitTarget(req.target, req.path, req.query)) return;   // 400, the connection ends
    hit.clear();
    Outcome out = serve(guarded, req);
    out.hit = hit;
    checkReply(req, out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  auto bytes = fuzz::text(data, size);
  Connection whole = parseConnection(bytes, size);
  std::size_t split = size == 0 ? 0 : (data[0] * 131u + size) % size;
  // The parser finds some faults of a start line only once the header has ended when the line came
  // in pieces: such a connection may end incomplete instead of refused, but never the other way.
  Connection pieces = parseConnection(bytes, split);
  check(pieces.requests == whole.requests, "the requests read differently in two pieces");
  check(!pieces.failed || whole.failed, "requests refused in two pieces but not whole");
  serveAll(whole);
  return 0;
}
