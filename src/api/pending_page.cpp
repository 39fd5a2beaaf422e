// Placeholder so everything links while the local page is built.
#include "agent/agent.h"
#include "agent/reply.h"

namespace qf {
boost::asio::awaitable<void> Agent::localUI(Request& r, Reply& w) {
  if (r.path != "/") {
    errorReply(w, "404 page not found", 404);
    co_return;
  }
  w.set("Content-Type", "text/html; charset=utf-8");
  w.body = "<!doctype html><title>Quillfen</title>";
  co_return;
}
}  // namespace qf
