// POST /api/vendors/update: imports the registry at once and answers with the table's size and date.

#include "api/handlers.h"
#include "http/reply.h"
#include "json/writer.h"

namespace qf::api {

boost::asio::awaitable<void> updateVendors(Agent& agent, Request&, Reply& w) {
  // The download blocks for up to its time limit: it runs off the I/O threads while this request
  // waits, and runs to its end even if the client leaves.
  Status st = co_await agent.downloadVendorsOffIOThreads();
  if (!st.ok()) {
    errorReply(w, "Mise a jour fabricants impossible: " + st.error().text, 502);
    co_return;
  }
  const auto table = agent.vendors().snapshot();
  json::Writer jw;
  jw.beginObject()
      .member("entries", static_cast<std::int64_t>(table->rows.size()))
      .member("ok", true)
      .member("updated", formatTime(table->updated))
      .endObject();
  writeJsonText(w, jw.take());
}

}  // namespace qf::api
