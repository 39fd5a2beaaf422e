// The scan pipeline driven through fake sources and a sink of the test's own: no network, no agent.
#include "discovery/pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "core/wall_time.h"
#include "discovery/scan_range.h"
#include "registry/registry.h"
#include "support/fake_sources.h"
#include "support/ipv4_literal.h"
#include "support/run_await.h"
#include "vendors/vendor_table.h"

namespace qf {
namespace {

using test::FakeSources;
using test::operator""_ip;

// What the agent gives a scan: lookups in a vendor table, and merges into a device map under a lock
// (probes run at once on a multi-threaded executor).
class RegistrySink final : public ScanSink {
 public:
  VendorMap table;
  DeviceMap devices;

  std::string vendorForMAC(std::string_view mac) override { return vendors::vendorFor(table, mac); }
  void applyPersistence(Device& d) override {
    std::lock_guard lock(m_);
    registry::applyPersistence(devices, d, formatTime(WallTime::now()));
  }

 private:
  std::mutex m_;
};

struct ScanPipeline : ::testing::Test {
  std::shared_ptr<FakeSources> fake = std::make_shared<FakeSources>();
  RegistrySink sink;

  // Runs one scan to its end on an event loop of its own, with `threads` threads.
  Result<std::vector<Device>> scan(std::string cidr, bool deep, CancelPtr cancel = CancelToken::make(),
                                   int threads = 1) {
    return test::runAwait(scanRange(*fake, sink, std::move(cancel), std::move(cidr), deep), threads);
  }

  static std::vector<std::string> keys(const DeviceMap& m) {
    std::vector<std::string> out;
    for (const auto& [k, v] : m) out.push_back(k);
    return out;
  }

  static std::vector<std::string> ips(const std::vector<Device>& devices) {
    std::vector<std::string> out;
    for (const auto& d : devices) out.push_back(d.IP);
    return out;
  }
};

std::size_t indexOf(const std::vector<std::string>& v, const std::string& s, bool last = false) {
  auto it = last ? std::find(v.rbegin(), v.rend(), s).base() - 1 : std::find(v.begin(), v.end(), s);
  return std::size_t(it - v.begin());
}

TEST_F(ScanPipeline, CandidatesFieldsAndPhases) {
  fake->arp = {{"192.168.1.10"_ip, "00-11-32-dd-ee-10"},
               {"192.168.1.2"_ip, "aa:bb:cc:dd:ee:02"},
               {"192.168.1.1"_ip, "aa:bb:cc:dd:ee:01"},
               {"192.168.2.7"_ip, "aa:bb:cc:dd:ee:99"}};  // outside the range
  fake->ssdp = {{"192.168.1.10"_ip, "Linux UPnP/1.0 http://192.168.1.10/desc.xml"},
                {"192.168.1.254"_ip, "CUPS/2.4 UPnP/1.0 Printer http://192.168.1.254/"},
                {"10.0.0.9"_ip, "Chromecast http://10.0.0.9/"}};  // outside the range
  fake->networks = {{"eth1", "10.9.9.9"_ip, "10.9.9.9/24", "10.9.9.0/24"},
                    {"eth0", "192.168.1.23"_ip, "192.168.1.23/24", "192.168.1.0/24"}};
  fake->names = {{"192.168.1.2"_ip, {"box.home."}},
                 {"192.168.1.23"_ip, {"my-pc", "other-name"}},
                 {"192.168.1.10"_ip, {"ok.name", "bad name"}},  // one malformed name spoils the answer
                 {"192.168.1.254"_ip, {"."}}};

  sink.table["001132"] = "Synology Incorporated";

  auto result = scan("192.168.1.0/24", false);
  ASSERT_TRUE(result) << result.error().text;
  const auto& devices = *result;
  // ARP, SSDP and our own address inside the range, in numeric order (.2 before .10).
  ASSERT_EQ(ips(devices), (std::vector<std::string>{"192.168.1.1", "192.168.1.2", "192.168.1.10",
                                                    "192.168.1.23", "192.168.1.254"}));

  const Device& gw = devices[0];
  EXPECT_EQ(gw.MAC, "AA:BB:CC:DD:EE:01");
  EXPECT_EQ(gw.Vendor, "");
  EXPECT_EQ(gw.Hostname, "");  // lookup failed
  EXPECT_EQ(gw.Type, "Routeur / box");
  EXPECT_EQ(gw.Confidence, 55);
  EXPECT_TRUE(gw.ProbableGateway);

  EXPECT_EQ(devices[1].Hostname, "box.home");
  EXPECT_FALSE(devices[1].ProbableGateway);

  EXPECT_EQ(devices[2].MAC, "00:11:32:DD:EE:10");
  EXPECT_EQ(devices[2].Vendor, "Synology Incorporated");
  EXPECT_EQ(devices[2].Type, "NAS / stockage");  // from the maker's name
  EXPECT_EQ(devices[2].Hostname, "");
  EXPECT_EQ(devices[2].SSDP, "Linux UPnP/1.0 http://192.168.1.10/desc.xml");

  const Device& self = devices[3];  // our own address, unknown to ARP
  EXPECT_EQ(self.MAC, "");
  EXPECT_EQ(self.Vendor, "");
  EXPECT_EQ(self.Hostname, "my-pc");
  EXPECT_EQ(self.SSDP, "");
  EXPECT_EQ(self.Type, "Appareil");
  EXPECT_EQ(self.Confidence, 35);

  const Device& printer = devices[4];  // a real guess survives the gateway hint
  EXPECT_EQ(printer.Hostname, "");
  EXPECT_EQ(printer.Type, "Imprimante");
  EXPECT_EQ(printer.Confidence, 88);
  EXPECT_TRUE(printer.ProbableGateway);

  for (const auto& d : devices) {
    EXPECT_TRUE(d.Online) << d.IP;
    EXPECT_TRUE(d.Services.empty()) << d.IP;
    EXPECT_EQ(d.SeenCount, 1) << d.IP;  // merged once, and the registry's fields copied back
    EXPECT_FALSE(d.FirstSeen.empty()) << d.IP;
    EXPECT_EQ(d.LastSeen, d.FirstSeen) << d.IP;
  }
  // Every candidate merged under its key.
  const std::vector<std::string> expectedKeys = {"ip:192.168.1.23", "ip:192.168.1.254",
                                                 "mac:00:11:32:DD:EE:10", "mac:AA:BB:CC:DD:EE:01",
                                                 "mac:AA:BB:CC:DD:EE:02"};
  EXPECT_EQ(keys(sink.devices), expectedKeys);

  auto log = fake->log();
  // Every host pinged exactly once, all through the one request context.
  auto pinged = log.pinged;
  std::sort(pinged.begin(), pinged.end());
  EXPECT_EQ(pinged, hostsOf(*sweepRange("192.168.1.0/24")));
  EXPECT_EQ(log.pingContexts.size(), 1u);
  // Sweep, ARP, SSDP and probes strictly one after the other.
  EXPECT_EQ(log.arpCalls, 1);
  ASSERT_EQ(log.ssdpWaits.size(), 1u);
  EXPECT_EQ(log.ssdpWaits[0], std::chrono::milliseconds(1300));
  // The search leaves from our own address on the scanned network, not the first one listed.
  EXPECT_EQ(log.ssdpVia, (std::vector<std::optional<Ipv4>>{"192.168.1.23"_ip}));
  EXPECT_LT(indexOf(log.events, "ping-end", true), indexOf(log.events, "arp"));
  EXPECT_LT(indexOf(log.events, "arp"), indexOf(log.events, "ssdp"));
  EXPECT_LT(indexOf(log.events, "ssdp"), indexOf(log.events, "lookup"));
  // One reverse lookup per candidate; no service probe on a quick scan.
  std::vector<std::string> looked;
  for (auto ip : log.lookedUp) looked.push_back(ip.text());
  std::sort(looked.begin(), looked.end());
  auto candidates = ips(devices);
  std::sort(candidates.begin(), candidates.end());
  EXPECT_EQ(looked, candidates);
  EXPECT_TRUE(log.servicesProbed.empty());
}

TEST_F(ScanPipeline, DeepScanProbesServicesUnderTheRequestContext) {
  fake->arp = {{"10.0.0.1"_ip, "aa:bb:cc:dd:ee:01"}, {"10.0.0.7"_ip, "aa:bb:cc:dd:ee:07"}};
  fake->ssdp = {{"10.0.0.9"_ip, "x"}};
  fake->services = {{"10.0.0.1"_ip, {"DNS:53", "HTTP:80"}}, {"10.0.0.7"_ip, {"RTSP:554"}}};
  auto cancel = CancelToken::make();
  auto result = scan("10.0.0.0/28", true, cancel);
  ASSERT_TRUE(result) << result.error().text;
  ASSERT_EQ(ips(*result), (std::vector<std::string>{"10.0.0.1", "10.0.0.7", "10.0.0.9"}));
  EXPECT_EQ((*result)[0].Services, (std::vector<std::string>{"DNS:53", "HTTP:80"}));
  EXPECT_EQ((*result)[0].Type, "Équipement réseau");  // services, no keyword: no gateway override
  EXPECT_EQ((*result)[0].Confidence, 50);
  EXPECT_TRUE((*result)[0].ProbableGateway);
  EXPECT_EQ((*result)[1].Type, "Caméra");
  EXPECT_TRUE((*result)[2].Services.empty());
  auto log = fake->log();
  EXPECT_EQ(log.servicesProbed.size(), 3u);
  EXPECT_EQ(log.serviceContexts, (std::set<const CancelToken*>{cancel.get()}));
  EXPECT_EQ(log.pingContexts, (std::set<const CancelToken*>{cancel.get()}));
}

TEST_F(ScanPipeline, NothingFoundIsAnEmptyListNotAnError) {
  fake->networks = {{"eth0", "10.1.1.1"_ip, "10.1.1.1/24", "10.1.1.0/24"}};  // outside the scanned range
  auto result = scan("192.168.5.0/30", true);
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_TRUE(result->empty());
  auto log = fake->log();
  EXPECT_EQ(log.pinged.size(), 2u);
  EXPECT_EQ(log.arpCalls, 1);
  EXPECT_EQ(log.ssdpWaits.size(), 1u);
  // No address of ours on the scanned network: the search goes the system's way.
  EXPECT_EQ(log.ssdpVia, (std::vector<std::optional<Ipv4>>{std::nullopt}));
  EXPECT_TRUE(log.lookedUp.empty());
  EXPECT_TRUE(sink.devices.empty());
}

TEST_F(ScanPipeline, SameMACAtTwoAddressesMergesTwiceIntoOneRecord) {
  fake->arp = {{"192.168.9.20"_ip, "aa:bb:cc:00:00:01"}, {"192.168.9.21"_ip, "AA-BB-CC-00-00-01"}};
  auto result = scan("192.168.9.0/24", false);
  ASSERT_TRUE(result) << result.error().text;
  ASSERT_EQ(ips(*result), (std::vector<std::string>{"192.168.9.20", "192.168.9.21"}));
  const auto& record = sink.devices.at("mac:AA:BB:CC:00:00:01");
  EXPECT_EQ(sink.devices.size(), 1u);
  EXPECT_EQ(record.SeenCount, 2);
  EXPECT_TRUE(record.IP == "192.168.9.20" || record.IP == "192.168.9.21") << record.IP;
}

TEST_F(ScanPipeline, RefusedRangeDoesNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"192.168.0.0/16", "reseau trop large"},
      {"10.0.0.0/33", "invalid CIDR address: 10.0.0.0/33"},
  };
  for (const auto& [cidr, text] : cases) {
    auto result = scan(cidr, false);
    ASSERT_FALSE(result) << cidr;
    EXPECT_EQ(result.error().text, text);
  }
  auto log = fake->log();
  EXPECT_TRUE(log.events.empty());
  EXPECT_EQ(log.networkCalls, 0);
  EXPECT_TRUE(sink.devices.empty());
}

TEST_F(ScanPipeline, AtMost64PingsAnd20ProbesInFlight) {
  // Each held call waits until the phase has that many calls in flight: a narrower phase would time
  // out, a wider one would show more in flight once the gate opens.
  fake->holdPingsUntilInFlight(64);
  fake->holdLookupsUntilInFlight(20);
  for (int i = 1; i <= 50; ++i) fake->arp[Ipv4(192, 168, 3, std::uint8_t(i * 5))] = "";
  auto start = std::chrono::steady_clock::now();
  auto result = scan("192.168.3.0/24", false);
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_EQ(result->size(), 50u);
  auto log = fake->log();
  EXPECT_EQ(log.pinged.size(), 254u);
  EXPECT_EQ(log.maxPingsInFlight, 64u);
  EXPECT_EQ(log.maxLookupsInFlight, 20u);
  // The gates opened on their counts, not on the fake's safety time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(9));
}

TEST_F(ScanPipeline, CancelledDuringSweepStillProbesEveryCandidate) {
  fake->holdPings(FakeSources::Hold::UntilCancelled);
  fake->arp = {{"192.168.1.1"_ip, "aa:bb:cc:dd:ee:01"}, {"192.168.1.40"_ip, "aa:bb:cc:dd:ee:40"}};
  fake->ssdp = {{"192.168.1.50"_ip, "Chromecast http://192.168.1.50/"}};
  fake->names = {{"192.168.1.40"_ip, {"nas.home"}}};
  fake->services = {{"192.168.1.40"_ip, {"SMB:445"}}};
  auto cancel = CancelToken::make();
  std::thread client([&] {
    // The client goes away once the first wave of pings is running.
    fake->waitUntil([](const FakeSources::Log& l) { return l.pinged.size() >= 64; });
    cancel->cancel();
  });
  auto result = scan("192.168.1.0/24", true, cancel);
  client.join();
  ASSERT_TRUE(result) << result.error().text;

  auto log = fake->log();
  EXPECT_EQ(log.pinged.size(), 64u);  // pings not yet started never start
  EXPECT_EQ(log.pingsEndedByCancel, 64u);
  EXPECT_EQ(log.arpCalls, 1);
  EXPECT_EQ(log.ssdpWaits.size(), 1u);
  ASSERT_EQ(ips(*result), (std::vector<std::string>{"192.168.1.1", "192.168.1.40", "192.168.1.50"}));
  EXPECT_EQ(log.lookedUp.size(), 3u);
  EXPECT_EQ((*result)[1].Hostname, "nas.home");
  EXPECT_EQ((*result)[1].Type, "NAS / stockage");
  EXPECT_TRUE((*result)[1].Services.empty());  // probes find nothing more
  EXPECT_EQ((*result)[2].Type, "TV / multimédia");
  EXPECT_TRUE((*result)[0].ProbableGateway);
  // Merged as if the client were still there.
  EXPECT_EQ(keys(sink.devices),
            (std::vector<std::string>{"ip:192.168.1.50", "mac:AA:BB:CC:DD:EE:01", "mac:AA:BB:CC:DD:EE:40"}));
}

TEST_F(ScanPipeline, ConcurrencyOnManyThreads) {
  // Workers on a multi-threaded executor really run at once; results land by index.
  fake->holdLookupsUntilInFlight(20);
  for (int i = 1; i <= 60; ++i) {
    Ipv4 ip(172, 20, 4, std::uint8_t(i * 4));
    fake->arp[ip] = "";
    fake->names[ip] = {"host-" + std::to_string(i)};
    fake->services[ip] = {"HTTP:80"};
  }
  auto result = scan("172.20.4.0/24", true, CancelToken::make(), 4);
  ASSERT_TRUE(result) << result.error().text;
  ASSERT_EQ(result->size(), 60u);
  for (int i = 1; i <= 60; ++i) {
    const Device& d = (*result)[i - 1];
    EXPECT_EQ(d.IP, "172.20.4." + std::to_string(i * 4));
    EXPECT_EQ(d.Hostname, "host-" + std::to_string(i));
    EXPECT_EQ(d.Services, std::vector<std::string>{"HTTP:80"});
  }
  EXPECT_EQ(fake->log().maxLookupsInFlight, 20u);
}

}  // namespace
}  // namespace qf
