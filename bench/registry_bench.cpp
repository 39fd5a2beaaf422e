// Figures for the registry and the vendor table: load and save of devices.json with 10,000 records and
// of vendors.json with 40,000 entries (time and peak resident memory), and the latency of
// GET /api/devices over 10,000 records through the real server.
#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "agent/agent.h"
#include "agent/origins.h"
#include "api/routes.h"
#include "http/guard.h"
#include "json/writer.h"
#include "platform/files.h"
#include "registry/devices_file.h"
#include "registry/registry.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "vendors/vendor_file.h"

namespace {

using namespace qf;
using Clock = std::chrono::steady_clock;

constexpr int kDevices = 10000;
constexpr int kVendors = 40000;
constexpr int kRuns = 15;

// Linux keeps the resident-memory high-water mark per process; writing 5 to clear_refs resets it.
long statusKiB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}
void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures {
  double median, worst, cpuMedian;
  long peakKiB, extraKiB;
};

Figures measure(const std::function<void()>& prepare, const std::function<void()>& run) {
  std::vector<double> times, cpu;
  long peak = 0, extra = 0;
  for (int i = 0; i < kRuns; ++i) {
    prepare();
    long before = statusKiB("VmRSS");
    resetPeak();
    auto start = Clock::now();
    std::clock_t cpuStart = std::clock();
    run();
    times.push_back(ms(Clock::now() - start));
    cpu.push_back(1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC);
    long hwm = statusKiB("VmHWM");
    peak = std::max(peak, hwm);
    extra = std::max(extra, hwm - before);
  }
  std::sort(times.begin(), times.end());
  std::sort(cpu.begin(), cpu.end());
  return {times[times.size() / 2], times.back(), cpu[cpu.size() / 2], peak, extra};
}

void print(const char* what, const Figures& f) {
  std::printf("%-46s median %7.2f ms  max %7.2f ms  cpu %7.2f ms  peak RSS %5.1f MiB (+%.1f)\n", what,
              f.median, f.worst, f.cpuMedian, f.peakKiB / 1024.0, f.extraKiB / 1024.0);
}

void fillRegistry(Agent& agent) {
  DeviceMap devices;
  char mac[18];
  for (int i = 0; i < kDevices; ++i) {
    std::snprintf(mac, sizeof mac, "02:00:00:00:%02X:%02X", i >> 8, i & 0xFF);
    PersistedDevice d{mac,
                      "192.168." + std::to_string(i / 256) + "." + std::to_string(i % 256),
                      i % 3 ? "" : "Appareil n°" + std::to_string(i),
                      i % 2 == 0,
                      "2024-01-01T10:00:00+01:00",
                      "2024-06-" + std::to_string(10 + i % 20) + "T10:00:00+02:00",
                      i % 40 + 1};
    devices["mac:" + std::string(mac)] = std::move(d);
  }
  agent.devices().replaceDevices(std::move(devices));
}

void fillVendors(Agent& agent) {
  VendorMap vendors;
  char key[8];
  vendors.reserve(kVendors);
  for (int i = 0; i < kVendors; ++i) {
    std::snprintf(key, sizeof key, "%06X", i * 397 % 0xFFFFFF);
    vendors[key] = (i % 7 ? "Organisation " : "Electronics & Sons ") + std::to_string(i) + " Co., Ltd.";
  }
  agent.vendors().replace(std::move(vendors), WallTime::now());
}

// One GET on its own connection, read to the end with blocking reads; the size of the raw reply.
size_t getOnce(unsigned short port, const std::string& target) {
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::socket s(io);
  s.connect({asio::ip::make_address_v4("127.0.0.1"), port});
  std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  asio::write(s, asio::buffer(req));
  std::string reply;
  boost::system::error_code ec;
  asio::read(s, asio::dynamic_buffer(reply), ec);
  return reply.size();
}

}  // namespace

int main() {
  test::TempDir dir;
  auto made = newAgent(AgentOptions{.dataDir = dir.path()});
  if (!made) return 1;
  Agent& agent = **made;
  fillRegistry(agent);
  fillVendors(agent);
  std::printf("%d devices, %d vendor entries, data folder %s\n", kDevices, kVendors, dir.path().c_str());

  print("saveDevices (10,000 records, fsync)", measure([] {}, [&] { agent.devices().saveDevices(); }));
  const DeviceMap devices = agent.devices().copyDevices();
  std::string devicesText = encodeDevices(devices);
  print("  of which encoding", measure([] {}, [&] { devicesText = encodeDevices(devices); }));
  print("  of which the atomic write (fsync)",
        measure([] {},
                [&] { platform::writeFileAtomic(platform::joinPath(dir.path(), "x.json"), devicesText); }));
  print("loadDevices (10,000 records)",
        measure([&] { agent.devices().replaceDevices({}); }, [&] { agent.devices().loadDevices(); }));
  print("  of which decoding", measure([] {}, [&] { decodeDevices(devicesText); }));
  print("saveVendors (40,000 entries, fsync)", measure([] {}, [&] { agent.vendors().saveVendors(); }));
  const auto vendors = agent.vendors().snapshot();
  std::string vendorsText = encodeVendorFile(vendors->updated, vendors->rows);
  print("  of which encoding",
        measure([] {}, [&] { vendorsText = encodeVendorFile(vendors->updated, vendors->rows); }));
  print("loadVendors (40,000 entries)",
        measure([&] { agent.vendors().replace({}, WallTime{}); }, [&] { agent.vendors().loadVendors(); }));
  print("  of which decoding", measure([] {}, [&] { decodeVendorFile(vendorsText); }));

  print("device list, in process (copy, sort, encode)", measure([] {},
                                                                [&] {
                                                                  auto list =
                                                                      agent.devices().devicesByLastSeen();
                                                                  json::Writer w;
                                                                  w.beginArray();
                                                                  for (const auto& d : list) writeJson(w, d);
                                                                  w.endArray();
                                                                }));
  test::TestServer server(makeAgentHandler(agent, allowedOrigins()));
  size_t bytes = 0;
  print("GET /api/devices over loopback", measure([] {},
                                                  [&] {
                                                    auto r =
                                                        test::request(server.port(), "GET", "/api/devices");
                                                    bytes = r.body.size();
                                                  }));
  std::printf("device list reply: %zu bytes with headers\n", bytes);
  return 0;
}
