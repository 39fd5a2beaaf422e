#include <cstdint>
#include <mutex>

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
  std::int64_t entries = 0;
  WallTime updated;
  {
    // Count and date come from one locked read, so they always describe the same table.
    std::shared_lock lock(mu);
    entries = std::int64_t(vendors.size());
    updated = vendorDate;
  }
  // The members of a map reply, in byte order of their keys.
  json::Writer jw;
  jw.beginObject().member("name", kAgentName).key("networks").beginArray();
  for (const auto& n : networks) writeJson(jw, n);
  jw.endArray()
      .member("ok", true)
      .member("platform", kPlatform)
      .member("privacy", kPrivacy)
      .member("vendorDbEntries", entries)
      .member("vendorDbUpdated", formatTime(updated))
      .member("version", kVersion)
      .endObject();
  writeJSONText(w, jw.take());
}

}  // namespace qf
