// Cost of one account lookup of a loopback client, with few and with many other connections open.
// Prints figures; asserts nothing. Usage: peer_account_bench [LOOKUPS]
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
    for (int i = 0; i < lookups; ++i) own += qf::platform::peerAccount(local, remote) == qf::platform::PeerAccount::own;
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    std::printf("%5d connections open: %.2f us per lookup (%d lookups, %d found the own account)\n", open,
                us / lookups, lookups, own);
  }
}
