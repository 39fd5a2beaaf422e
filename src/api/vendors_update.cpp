// POST /api/vendors/update: imports the registry at once and answers with the table's size and date.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <shared_mutex>

#include "agent/agent.h"
#include "http/reply.h"
#include "json/writer.h"

namespace qf {

namespace asio = boost::asio;

boost::asio::awaitable<void> Agent::updateVendors(Request& r, Reply& w) {
  if (r.method != "POST") {
    errorReply(w, "Method", 405);
    co_return;
  }
  // The download blocks for up to its time limit: it runs on the blocking pool while this request
  // waits, and runs to its end even if the client leaves.
  // Named, not a temporary inside the co_await: GCC 12 mishandles such temporaries' lifetimes.
  auto import = [this]() -> asio::awaitable<Status> {
    try {
      co_return downloadVendors();
    } catch (const std::exception& e) {
      co_return Error{e.what()};
    }
  };
  auto running = asio::co_spawn(blockingPool(), std::move(import), asio::use_awaitable);
  Status st = co_await std::move(running);
  if (st) {
    errorReply(w, "Mise a jour fabricants impossible: " + st->text, 502);
    co_return;
  }
  std::size_t entries = 0;
  WallTime importedAt;
  {
    std::shared_lock lock(mu);
    entries = vendors.size();
    importedAt = vendorDate;
  }
  json::Writer jw;
  jw.beginObject()
      .member("entries", static_cast<std::int64_t>(entries))
      .member("ok", true)
      .member("updated", formatTime(importedAt))
      .endObject();
  writeJSONText(w, jw.take());
}

}  // namespace qf
