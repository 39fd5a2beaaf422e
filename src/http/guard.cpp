#include "http/guard.h"

#include <memory>

#include "core/ascii.h"
#include "http/reply.h"

namespace qf {

bool originAdmitted(const std::set<std::string>& allowed, const std::string& origin) {
  if (allowed.contains(origin)) return true;
  return origin.starts_with("http://127.0.0.1:") || origin.starts_with("http://localhost:");
}

bool hostAdmitted(const std::string& host) {
  // The agent is only ever addressed by its loopback address or by localhost, with or without a port.
  // Host names are case-insensitive; the port, when present, must be all digits.
  std::string h;
  for (char c : host) h += ascii::toLower(c);
  for (std::string_view name : {"127.0.0.1", "localhost"}) {
    if (h == name) return true;
    if (h.size() > name.size() + 1 && h.starts_with(name) && h[name.size()] == ':') {
      std::string_view port(h.data() + name.size() + 1, h.size() - name.size() - 1);
      if (port.size() <= 5 && port.find_first_not_of("0123456789") == std::string_view::npos) return true;
    }
  }
  return false;
}

Handler security(std::set<std::string> allowed, Handler next) {
  auto origins = std::make_shared<const std::set<std::string>>(std::move(allowed));
  return [origins, next = std::move(next)](Request& r, Reply& w) -> boost::asio::awaitable<void> {
    if (auto host = r.header("Host"); host && !hostAdmitted(*host)) {
      errorReply(w, "Hote non autorise", 403);
      co_return;
    }
    std::string origin = r.header("Origin").value_or("");
    if (!origin.empty()) {
      if (!originAdmitted(*origins, origin)) {
        errorReply(w, "Origin non autorisee", 403);
        co_return;
      }
      w.set("Access-Control-Allow-Origin", origin);
      w.set("Vary", "Origin");
      w.set("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
      w.set("Access-Control-Allow-Headers", "Content-Type, X-Quillfen-Client");
      w.set("Access-Control-Allow-Private-Network", "true");
    }
    w.set("X-Content-Type-Options", "nosniff");
    w.set("Cache-Control", "no-store");
    if (r.method == "OPTIONS") {
      w.status = 204;
      w.body.clear();
      co_return;
    }
    // A handler that fails still answers with the headers set above, so the web site can read the
    // failure like any other error.
    HeaderList common = w.headers;
    bool failed = false;
    try {
      co_await next(r, w);
    } catch (const std::exception&) {
      failed = true;
    }
    if (failed) {
      Reply fresh;
      fresh.headers = std::move(common);
      fresh.holds = std::move(w.holds);
      w = std::move(fresh);
      errorReply(w, "500 Internal Server Error", 500);
    }
  };
}

}  // namespace qf
