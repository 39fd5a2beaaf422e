// Times a sweep of the lab's /24 (254 echo requests, 64 in flight, 350 ms wait) with each way of
// pinging, to show which one the agent should prefer. Runs only inside the lab's agent namespace.
// Usage: ping_sweep_bench [RUNS]   Prints one line per method: median seconds, hosts that answered.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/ping.h"

namespace {

namespace asio = boost::asio;
using qf::platform::PingMethod;

const std::string kNet = "10.77.0.";

bool insideLabAgent() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (auto* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
    found = found || text == kNet + "10";
  }
  freeifaddrs(list);
  return found;
}

// One sweep from a cold neighbour cache: seconds taken and hosts that answered.
std::pair<double, int> sweep(PingMethod method) {
  std::system("ip neigh flush dev lan0");
  asio::io_context io;
  std::atomic<int> next{1}, alive{0};
  auto start = std::chrono::steady_clock::now();
  for (int w = 0; w < 64; ++w)
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          for (int h; (h = next++) <= 254;)
            if ((co_await qf::platform::pingOnce(method, nullptr, kNet + std::to_string(h))).ok()) ++alive;
        },
        asio::detached);
  std::thread helper([&io] { io.run(); });
  io.run();
  helper.join();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), alive.load()};
}

}  // namespace

int main(int argc, char** argv) {
  if (!insideLabAgent()) {
    std::puts("SKIP: not inside the lab's agent namespace");
    return 77;
  }
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::printf("agent's choice here: %s\n",
              qf::platform::choosePingMethod() == PingMethod::EchoSocket ? "ICMP socket" : "ping command");
  for (auto [method, name] : {std::pair{PingMethod::EchoSocket, "ICMP socket"},
                              std::pair{PingMethod::SystemCommand, "ping command"}}) {
    std::vector<double> times;
    std::string hosts;
    for (int r = 0; r < runs; ++r) {
      auto [seconds, alive] = sweep(method);
      times.push_back(seconds);
      hosts += (hosts.empty() ? "" : " ") + std::to_string(alive);
    }
    std::sort(times.begin(), times.end());
    std::printf("%-14s sweep median %.3f s  (min %.3f, max %.3f)  hosts answering: %s\n", name,
                times[times.size() / 2], times.front(), times.back(), hosts.c_str());
  }
  return 0;
}
