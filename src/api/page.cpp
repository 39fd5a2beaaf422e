// The agent's own fallback page at "/". The router hands every unmatched path here, so this is also
// the agent's not-found answer.
#include "api/handlers.h"
#include "api/page_html.h"
#include "http/reply.h"

namespace qf::api {

boost::asio::awaitable<void> localUI(Agent&, Request& r, Reply& w) {
  if (r.path != "/") {
    errorReply(w, "404 page not found", 404);
    co_return;
  }
  w.set("Content-Type", "text/html; charset=utf-8");
  // Its button starts a scan: a page of another site must not show it in a frame and trick a click
  // through it. The older header for browsers that do not know the policy's directive.
  w.set("X-Frame-Options", "DENY");
  w.set("Content-Security-Policy", "frame-ancestors 'none'");
  w.body = std::string(kPageHtml);
  co_return;
}

}  // namespace qf::api
