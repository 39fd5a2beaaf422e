// Cost of one interface listing, as the status reply pays it on every request: the platform listing
// and the networks derived from it, beside glibc's getifaddrs. Run it inside a network namespace of
// your own (bench/interfaces.cmake); prints figures, asserts nothing.
#include <ifaddrs.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "discovery/local_networks.h"
#include "platform/interfaces.h"

namespace {

template <typename Fn>
void measure(const char* what, int threads, Fn fn) {
  constexpr int kCalls = 20000;
  auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < kCalls; ++i) fn();
    });
  for (auto& w : workers) w.join();
  double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  std::printf("  %-34s %d thread(s): %6.2f us a call, %8.0f calls/s in all\n", what, threads, us / kCalls,
              threads * kCalls / (us / 1e6));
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
  for (int threads : {1, 2}) {
    measure("getifaddrs + freeifaddrs", threads, [] {
      ifaddrs* head = nullptr;
      if (::getifaddrs(&head) == 0) ::freeifaddrs(head);
    });
    measure("platform::listInterfaces", threads, [] { (void)qf::platform::listInterfaces(); });
    measure("systemLocalNetworks", threads, [] { (void)qf::systemLocalNetworks(); });
  }
}
