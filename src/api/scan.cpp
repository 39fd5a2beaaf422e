// POST /api/scan: one scan at a time, of the requested range or the first local network's.
#include <chrono>
#include <memory>

#include "api/handlers.h"
#include "api/scan_types.h"
#include "discovery/scan_range.h"
#include "http/reply.h"
#include "json/first_value.h"
#include "text/unicode.h"

namespace qf::api {

namespace {

constexpr std::string_view kBusy = "Un scan est deja en cours";
constexpr std::string_view kNoNetwork = "Aucun reseau prive detecte";
constexpr std::string_view kRefused = "Le scan est limite a un reseau IPv4 prive et a 256 adresses maximum";

// The requested range without surrounding blanks, else the first local network's scan range;
// "" when neither exists.
std::string chooseRange(Agent& agent, std::string_view requested) {
  std::string cidr(text::trimSpace(requested));
  if (!cidr.empty()) return cidr;
  auto networks = agent.localNetworks();
  return networks.empty() ? std::string() : networks.front().ScanCIDR;
}

}  // namespace

boost::asio::awaitable<void> scan(Agent& agent, Request& r, Reply& w) {
  // Released on every way out, once the reply has been written but for its last byte: the next scan
  // cannot start before this one's answer has reached its client, nor be refused once it has.
  auto guard = agent.claimScan();
  if (!guard) {
    errorReply(w, kBusy, 409);
    co_return;
  }
  w.holds.push_back(guard);
  // Only the body's first JSON value counts: the handler acts once it has arrived, whatever the client
  // still holds back. Named before the co_await: GCC 12 work-around (core/coroutines.h).
  auto firstValue = json::firstValueComplete();
  const bool bodyRead = co_await r.readBody(std::move(firstValue));
  if (!bodyRead) co_return;  // the client is gone: nobody to scan for
  const ScanRequest req = readScanRequest(r.body);
  const std::string cidr = chooseRange(agent, req.CIDR);
  if (cidr.empty()) {
    errorReply(w, kNoNetwork, 400);
    co_return;
  }
  if (!safePrivateCIDR(cidr)) {
    errorReply(w, kRefused, 400);
    co_return;
  }

  const WallTime startedAt = WallTime::now();
  const auto started = std::chrono::steady_clock::now();
  // Named before the co_await: GCC 12 work-around (core/coroutines.h).
  CancelPtr cancel = r.cancel ? r.cancel : CancelToken::make();
  auto devices = co_await agent.scanCIDR(cancel, cidr, req.Deep);
  if (!devices) {
    errorReply(w, devices.error().text, 500);
    co_return;
  }
  const auto elapsed = std::chrono::steady_clock::now() - started;
  ScanResponse reply{formatTime(startedAt),
                     formatTime(WallTime::now()),
                     std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(),
                     cidr,
                     req.Deep,
                     std::move(*devices),
                     {}};
  reply.Summary = summarize(reply.Devices);
  writeJson(w, reply);
}

}  // namespace qf::api
