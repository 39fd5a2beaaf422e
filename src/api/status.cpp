#include <cstdint>

#include "agent/constants.h"
#include "api/handlers.h"
#include "http/reply.h"
#include "json/writer.h"

namespace qf::api {

boost::asio::awaitable<void> status(Agent& agent, Request&, Reply& w) {
  // Listed outside the lock: asking the system for its interfaces may take a while.
  std::vector<NetworkInfo> networks = agent.localNetworks();
  const auto table = agent.vendors().snapshot();
  // The members of a map reply, in byte order of their keys.
  json::Writer jw;
  jw.beginObject().member("name", kAgentName).key("networks").beginArray();
  for (const auto& n : networks) writeJson(jw, n);
  jw.endArray()
      .member("ok", true)
      .member("platform", kPlatform)
      .member("privacy", kPrivacy)
      .member("vendorDbEntries", std::int64_t(table->rows.size()))
      .member("vendorDbUpdated", formatTime(table->updated))
      .member("version", kVersion)
      .endObject();
  writeJsonText(w, jw.take());
  co_return;
}

}  // namespace qf::api
