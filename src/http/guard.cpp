#include "http/guard.h"

#include <memory>
#include <string>

#include "core/ascii.h"
#include "http/reply.h"

namespace qf {

std::optional<LocalPage> localPageOf(std::string_view origin) {
  for (std::string_view host : {"http://localhost", "http://127.0.0.1"}) {
    if (!origin.starts_with(host)) continue;
    LocalPage page{host == "http://localhost", 80};
    std::string_view rest = origin.substr(host.size());
    if (rest.empty()) return page;
    if (rest.front() != ':') return std::nullopt;
    rest.remove_prefix(1);
    if (rest.empty() || rest.size() > 5 || rest.front() == '0' ||
        rest.find_first_not_of("0123456789") != std::string_view::npos)
      return std::nullopt;
    unsigned long port = std::stoul(std::string(rest));
    if (port > 65535) return std::nullopt;
    page.port = static_cast<unsigned short>(port);
    return page;
  }
  return std::nullopt;
}

bool originAdmitted(const std::set<std::string>& allowed, const LocalPageCheck& localPage,
                    const std::string& origin) {
  if (allowed.contains(origin)) return true;
  auto page = localPageOf(origin);
  return page && localPage && localPage(origin, *page);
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

Handler security(std::set<std::string> allowed, LocalPageCheck localPage, Handler next) {
  auto origins = std::make_shared<const std::set<std::string>>(std::move(allowed));
  return [origins, localPage = std::move(localPage), next = std::move(next)](
             Request& r, Reply& w) -> boost::asio::awaitable<void> {
    if (auto host = r.header("Host"); host && !hostAdmitted(*host)) {
      errorReply(w, "Hote non autorise", 403);
      co_return;
    }
    std::string origin = r.header("Origin").value_or("");
    if (!origin.empty()) {
      if (!originAdmitted(*origins, localPage, origin)) {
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
