// The agent's own fallback page at "/". The router hands every unmatched path here, so this is also
// the agent's not-found answer.
#include "agent/agent.h"
#include "api/page_html.h"
#include "http/reply.h"

namespace qf {

boost::asio::awaitable<void> Agent::localUI(Request& r, Reply& w) {
  if (r.path != "/") {
    errorReply(w, "404 page not found", 404);
    co_return;
  }
  w.set("Content-Type", "text/html; charset=utf-8");
  w.body = std::string(kPageHtml);
  co_return;
}

}  // namespace qf
