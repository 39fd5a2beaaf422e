// Cost of one account lookup of a loopback client, with few and with many other connections open.
// Prints figures; asserts nothing. Usage: peer_account_bench [LOOKUPS]
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/peer_account.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

int main(int argc, char** argv) {
  int lookups = argc > 1 ? std::atoi(argv[1]) : 100000;
  asio::io_context io;
  tcp::acceptor acceptor(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  std::vector<tcp::socket> clients, agents;
  clients.reserve(1001);
  agents.reserve(1001);
  for (int open : {1, 1000}) {
    while (int(clients.size()) < open) {
      clients.emplace_back(io).connect(acceptor.local_endpoint());
      agents.push_back(acceptor.accept());
    }
    auto local = agents.back().local_endpoint(), remote = agents.back().remote_endpoint();
    int own = 0;
    auto start = std::chrono::steady_clock::now();
    std::clock_t cpuStart = std::clock();  // the process's CPU time, the kernel's work for it included
    for (int i = 0; i < lookups; ++i)
      own += qf::platform::peerOwner(local, remote).account == qf::platform::PeerAccount::own;
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    double cpuUs = double(std::clock() - cpuStart) * 1e6 / CLOCKS_PER_SEC;
    std::printf(
        "%5d connections open: %.2f us per lookup, %.2f us of CPU (%d lookups, %d found the own account)\n",
        open, us / lookups, cpuUs / lookups, lookups, own);
  }
}
