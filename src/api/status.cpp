#include <cstdint>

#include "agent/agent.h"
#include "agent/constants.h"
#include "http/reply.h"
#include "json/writer.h"

namespace qf {

boost::asio::awaitable<void> Agent::status(Request& r, Reply& w) {
  if (r.method != "GET") {
    errorReply(w, "Method", 405);
    co_return;
  }
  // Listed outside the lock: asking the system for its interfaces may take a while.
  std::vector<NetworkInfo> networks = localNetworks();
  const VendorSummary table = vendorSummary();
  // The members of a map reply, in byte order of their keys.
  json::Writer jw;
  jw.beginObject().member("name", kAgentName).key("networks").beginArray();
  for (const auto& n : networks) writeJson(jw, n);
  jw.endArray()
      .member("ok", true)
      .member("platform", kPlatform)
      .member("privacy", kPrivacy)
      .member("vendorDbEntries", std::int64_t(table.entries))
      .member("vendorDbUpdated", formatTime(table.updated))
      .member("version", kVersion)
      .endObject();
  writeJsonText(w, jw.take());
}

}  // namespace qf
