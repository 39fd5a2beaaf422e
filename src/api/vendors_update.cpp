// POST /api/vendors/update: imports the registry at once and answers with the table's size and date.

#include "agent/agent.h"
#include "http/reply.h"
#include "json/writer.h"

namespace qf {

boost::asio::awaitable<void> Agent::updateVendors(Request& r, Reply& w) {
  if (r.method != "POST") {
    errorReply(w, "Method", 405);
    co_return;
  }
  // The download blocks for up to its time limit: it runs off the I/O threads while this request
  // waits, and runs to its end even if the client leaves.
  Status st = co_await downloadVendorsOffIOThreads();
  if (!st.ok()) {
    errorReply(w, "Mise a jour fabricants impossible: " + st.error().text, 502);
    co_return;
  }
  const VendorSummary table = vendorSummary();
  json::Writer jw;
  jw.beginObject()
      .member("entries", static_cast<std::int64_t>(table.entries))
      .member("ok", true)
      .member("updated", formatTime(table.updated))
      .endObject();
  writeJsonText(w, jw.take());
}

}  // namespace qf
