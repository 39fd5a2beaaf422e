// Times a sweep of the lab's /24 (254 echo requests, 64 in flight, 350 ms wait) with each way of
// pinging, to show which one the agent should prefer. Runs only inside the lab's agent namespace.
// Usage: ping_sweep_bench [RUNS]   Prints one line per method: median seconds, hosts that answered.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ping.h"
#include "support/lab_peers.h"

namespace {

using qf::platform::PingMethod;

// One sweep from a cold neighbour cache: seconds taken and hosts that answered.
std::pair<double, int> sweep(PingMethod method) {
  std::system("ip neigh flush dev lan0");
  auto start = std::chrono::steady_clock::now();
  auto alive = qf::test::sweepLab([method](qf::Ipv4 ip) -> boost::asio::awaitable<bool> {
    co_return (co_await qf::platform::pingOnce(method, nullptr, ip.text())).ok();
  });
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), int(alive.size())};
}

}  // namespace

int main(int argc, char** argv) {
  if (!qf::test::insideLabAgent()) {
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
