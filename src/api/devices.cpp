// GET /api/devices and POST /api/device/label.
#include "api/handlers.h"
#include "api/label_request.h"
#include "http/reply.h"
#include "json/first_value.h"
#include "text/unicode.h"

namespace qf::api {

constexpr size_t kBytesPerRecord = 256;  // room for a typical record, compact

boost::asio::awaitable<void> devicesAPI(Agent& agent, Request&, Reply& w) {
  auto list = agent.devices().devicesByLastSeen();
  json::Writer jw;
  jw.reserve(list.size() * kBytesPerRecord + 3);
  jw.beginArray();
  for (const auto& record : list) writeJson(jw, record);
  jw.endArray();
  writeJsonText(w, jw.take());
  co_return;
}

boost::asio::awaitable<void> labelDevice(Agent& agent, Request& r, Reply& w) {
  // Only the body's first JSON value counts: the handler acts once it has arrived, whatever the client
  // still holds back. Named before the co_await: GCC 12 work-around (core/coroutines.h).
  auto firstValue = json::firstValueComplete();
  const bool bodyRead = co_await r.readBody(std::move(firstValue));
  if (!bodyRead) co_return;  // a body cut short by the client is no label to apply
  auto req = decodeLabelRequest(r.body);
  if (!req) {
    errorReply(w, "JSON invalide", 400);
    co_return;
  }
  std::string key = deviceKey(normalizeMAC(req->MAC), text::trimSpace(req->IP));
  if (key.empty()) {
    errorReply(w, "MAC ou IP requise", 400);
    co_return;
  }
  agent.devices().applyLabel(key, req->MAC, req->IP, req->UserLabel, req->Known);
  // The reply waits for the file to be written (and flushed to disk), so a label that was answered
  // "ok" is on disk unless the write failed.
  co_await agent.saveDevicesOffIOThreads();
  json::Writer jw;
  jw.beginObject().member("ok", true).endObject();
  writeJsonText(w, jw.take());
}

}  // namespace qf::api
