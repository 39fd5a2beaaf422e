#include "discovery/services.h"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>

#include "core/coroutines.h"
#include "core/deadline_or_cancel.h"

namespace qf {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Strand = asio::strand<asio::any_io_executor>;

namespace {

// The connection attempts to one host. They all start together, so one timer serves as the time
// limit of each; the timer and a cancellation both stop whatever is still connecting.
struct Attempts {
  Attempts(Strand s, std::size_t n) : timer(s) {
    sockets.reserve(n);
    for (std::size_t i = 0; i < n; ++i) sockets.emplace_back(s);
  }
  std::vector<tcp::socket> sockets;
  asio::steady_timer timer;

  void stop() {
    boost::system::error_code ignored;
    for (auto& s : sockets) s.cancel(ignored);
  }
};

// Closes the connection the moment it is made: a port that serves one client at a time (a printer's)
// must not stay taken while the host's slower probes run out their time.
asio::awaitable<bool> connectAndClose(tcp::socket& socket, tcp::endpoint to) {
  auto [ec] = co_await socket.async_connect(to, errorAsValue);
  if (ec) co_return false;
  boost::system::error_code ignored;
  socket.close(ignored);
  co_return true;
}

asio::awaitable<std::vector<std::string>> probe(CancelPtr cancel, asio::ip::address addr,
                                                std::span<const Service> table,
                                                std::chrono::milliseconds limit) {
  std::vector<std::string> open;
  if (table.empty() || (cancel && cancel->cancelled())) co_return open;
  Strand strand(co_await asio::this_coro::executor);
  auto attempts = std::make_shared<Attempts>(strand, table.size());
  DeadlineOrCancel ends(attempts->timer, cancel, [attempts] { attempts->stop(); });
  ends.endAfter(limit);

  using Connect = decltype(asio::co_spawn(strand, connectAndClose(attempts->sockets[0], {}), asio::deferred));
  std::vector<Connect> connects;
  for (std::size_t i = 0; i < table.size(); ++i)
    connects.push_back(asio::co_spawn(
        strand, connectAndClose(attempts->sockets[i], tcp::endpoint(addr, table[i].Port)), asio::deferred));
  auto [order, failures, made] = co_await asio::experimental::make_parallel_group(std::move(connects))
                                     .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);

  for (std::size_t i = 0; i < table.size(); ++i)
    if (!failures[i] && made[i])
      open.push_back(std::string(table[i].Name) + ":" + std::to_string(table[i].Port));
  std::sort(open.begin(), open.end());
  co_return open;  // nothing is ever sent on the sockets
}

}  // namespace

asio::awaitable<std::vector<std::string>> scanServices(CancelPtr cancel, Ipv4 ip,
                                                       std::span<const Service> table,
                                                       std::chrono::milliseconds limit) {
  asio::ip::address addr = asio::ip::address_v4(ip.value());
  co_return co_await onOwnStrand(probe(std::move(cancel), addr, table, limit));
}

}  // namespace qf
