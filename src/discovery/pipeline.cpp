#include "discovery/pipeline.h"

#include <chrono>
#include <set>

#include "discovery/classify.h"
#include "discovery/domain_name.h"
#include "discovery/index_workers.h"
#include "discovery/scan_range.h"

namespace qf {

namespace asio = boost::asio;

namespace {

constexpr std::size_t kPingsInFlight = 64;
constexpr std::size_t kProbesInFlight = 20;
constexpr std::chrono::nanoseconds kSsdpWait{1'300'000'000};

// What the neighbour sources told the scan; complete before the probes start, read-only after.
struct Evidence {
  Ipv4Range range;
  ArpMap arp;
  SsdpMap ssdp;
  CancelPtr cancel;
  bool deep = false;
};

std::string entryOf(const std::map<Ipv4, std::string>& m, Ipv4 key) {
  auto it = m.find(key);
  return it == m.end() ? std::string() : it->second;
}

asio::awaitable<void> pingHost(ScanSources& sources, CancelPtr cancel, Ipv4 ip) {
  if (cancel->cancelled()) co_return;  // the client is gone: start no new ping
  co_await sources.pingOnce(std::move(cancel), ip);
}

asio::awaitable<void> pingSweep(ScanSources& sources, CancelPtr cancel, const std::vector<Ipv4>& hosts) {
  // The work is named and holds its own reference to the cancellation context: GCC 12 work-around
  // (core/coroutines.h).
  auto work = [&sources, cancel, &hosts](std::size_t i) { return pingHost(sources, cancel, hosts[i]); };
  co_await forEachIndex(hosts.size(), kPingsInFlight, std::move(work));
}

// Every address inside the range that ARP, SSDP or one of our own interfaces vouches for,
// in ascending address order.
std::vector<Ipv4> candidateList(const Evidence& ev, const std::vector<NetworkInfo>& networks) {
  std::set<Ipv4> seen;
  for (const auto& [ip, mac] : ev.arp)
    if (ev.range.contains(ip)) seen.insert(ip);
  for (const auto& [ip, text] : ev.ssdp)
    if (ev.range.contains(ip)) seen.insert(ip);
  for (const auto& n : networks)
    if (ev.range.contains(n.IP)) seen.insert(n.IP);
  return {seen.begin(), seen.end()};
}

// This computer's address on the scanned network, the first listed; none when it has none there.
std::optional<Ipv4> ownAddressIn(const Ipv4Range& range, const std::vector<NetworkInfo>& networks) {
  for (const auto& n : networks)
    if (range.contains(n.IP)) return n.IP;
  return std::nullopt;
}

// The first name without its final dot; "" when the lookup fails or any name is malformed, since a
// resolver answer with one bad record is not to be trusted as a whole.
asio::awaitable<std::string> reverseName(ScanSources& sources, Ipv4 ip) {
  auto names = co_await sources.reverseLookup(ip);
  if (!names || names->empty()) co_return "";
  for (const auto& n : *names)
    if (!isWellFormedDomainName(n)) co_return "";
  std::string first = names->front();
  if (first.ends_with('.')) first.pop_back();
  co_return first;
}

// Home routers sit at .1 or .254 by habit; only a device with no better guess becomes one.
void applyGatewayHint(Device& d, Ipv4 ip) {
  auto last = ip.octets()[3];
  if (last != 1 && last != 254) return;
  d.ProbableGateway = true;
  if (d.Type == "Appareil") {
    d.Type = "Routeur / box";
    d.Confidence = 55;
  }
}

asio::awaitable<void> probe(ScanSources& sources, ScanSink& sink, const Evidence& ev, Ipv4 ip, Device& out) {
  Device d;
  d.IP = ip.text();
  d.MAC = normalizeMAC(entryOf(ev.arp, ip));
  d.Hostname = co_await reverseName(sources, ip);
  d.SSDP = entryOf(ev.ssdp, ip);
  if (ev.deep && !ev.cancel->cancelled()) d.Services = co_await sources.scanServices(ev.cancel, ip);
  d.Vendor = sink.vendorForMAC(d.MAC);
  auto guess = inferType(d);
  d.Type = std::move(guess.type);
  d.Confidence = guess.confidence;
  applyGatewayHint(d, ip);
  sink.applyPersistence(d);
  out = std::move(d);
}

}  // namespace

asio::awaitable<Result<std::vector<Device>>> scanRange(ScanSources& sources, ScanSink& sink, CancelPtr cancel,
                                                       std::string cidr, bool deep) {
  auto range = sweepRange(cidr);
  if (!range) co_return range.error();
  if (!cancel) cancel = CancelToken::make();

  const auto hosts = hostsOf(*range);
  co_await pingSweep(sources, cancel, hosts);
  Evidence ev{*range, {}, {}, cancel, deep};
  ev.arp = co_await sources.arpTable();
  const auto networks = sources.localNetworks();
  ev.ssdp = co_await sources.discoverSSDP(kSsdpWait, ownAddressIn(*range, networks));

  const auto candidates = candidateList(ev, networks);
  std::vector<Device> devices(candidates.size());
  auto probeOne = [&](std::size_t i) { return probe(sources, sink, ev, candidates[i], devices[i]); };
  co_await forEachIndex(candidates.size(), kProbesInFlight, std::move(probeOne));

  co_return devices;
}

}  // namespace qf
