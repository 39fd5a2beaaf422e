// Cost of one interface listing, as the status reply pays it on every request: the platform listing
// and the networks derived from it, beside glibc's getifaddrs. Rounds of the three alternate, so that
// a busy machine weighs on all of them alike; the best and the median round are printed. Run it
// inside a network namespace of your own (bench/interfaces_bench.sh); prints figures, asserts nothing.
#include <ifaddrs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "discovery/local_networks.h"
#include "platform/interfaces.h"

namespace {

// Microseconds a call over one round of `threads` threads calling side by side.
double round(int threads, const std::function<void()>& fn) {
  constexpr int kCalls = 3000;
  auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < kCalls; ++i) fn();
    });
  for (auto& w : workers) w.join();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / kCalls;
}

}  // namespace

int main() {
  auto list = qf::platform::listInterfaces();
  if (!list) {
    std::printf("listInterfaces: %s\n", list.error().text.c_str());
    return 1;
  }
  std::size_t addresses = 0;
  for (const auto& i : *list) addresses += i.addresses.size();
  std::printf("%zu interfaces, %zu IP addresses, %zu private networks\n", list->size(), addresses,
              qf::systemLocalNetworks().size());
  struct Way {
    const char* name;
    std::function<void()> call;
  } ways[] = {
      {"getifaddrs + freeifaddrs",
       [] {
         ifaddrs* head = nullptr;
         if (::getifaddrs(&head) == 0) ::freeifaddrs(head);
       }},
      {"platform::listInterfaces", [] { (void)qf::platform::listInterfaces(); }},
      {"systemLocalNetworks", [] { (void)qf::systemLocalNetworks(); }},
  };
  constexpr int kRounds = 9;
  for (int threads : {1, 2}) {
    std::vector<std::vector<double>> us(std::size(ways));
    for (int r = 0; r < kRounds; ++r)
      for (std::size_t w = 0; w < std::size(ways); ++w) us[w].push_back(round(threads, ways[w].call));
    for (std::size_t w = 0; w < std::size(ways); ++w) {
      std::sort(us[w].begin(), us[w].end());
      std::printf("  %-26s %d thread(s): best %6.2f us a call, median %6.2f\n", ways[w].name, threads,
                  us[w].front(), us[w][kRounds / 2]);
    }
  }
}
