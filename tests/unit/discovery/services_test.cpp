#include "discovery/services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "support/run_await.h"

namespace qf {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// Loopback listeners in the three states a probe meets: accepting, refusing, and silent (a full
// accept queue makes the kernel drop further SYNs, as a firewall that drops packets would).
class Listeners {
 public:
  explicit Listeners(std::string host = "127.0.0.1") : host_(std::move(host)) {}

  int open(int port = 0) {
    auto a = std::make_unique<tcp::acceptor>(io_);
    boost::system::error_code ec;
    a->open(tcp::v4(), ec);
    a->set_option(tcp::acceptor::reuse_address(true), ec);
    a->bind(tcp::endpoint(asio::ip::make_address(host_), port), ec);
    if (ec) return -1;
    a->listen(8, ec);
    int bound = a->local_endpoint().port();
    acceptors_.push_back(std::move(a));
    return bound;
  }

  // Waits (at most `limit`) until the prober has connected to the open port and closed the connection
  // again. The accept alone is too early: the kernel completes the handshake before the prober has
  // taken the outcome, and a cancellation in between would still end that probe. It closes only once
  // it has.
  bool waitForProbeDone(int port, std::chrono::milliseconds limit = 10s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (auto& a : acceptors_) {
      if (a->local_endpoint().port() != port) continue;
      a->non_blocking(true);
      tcp::socket s(io_);
      boost::system::error_code ec = asio::error::would_block;
      while (ec && std::chrono::steady_clock::now() < deadline) {
        a->accept(s, ec);
        if (ec) std::this_thread::sleep_for(1ms);
      }
      if (ec) return false;
      s.non_blocking(true);
      char byte;
      while (std::chrono::steady_clock::now() < deadline) {
        s.read_some(asio::buffer(&byte, 1), ec);
        if (ec && ec != asio::error::would_block) return true;  // end of stream: closed by the prober
        std::this_thread::sleep_for(1ms);
      }
    }
    return false;
  }

  int refused() {
    tcp::acceptor a(io_, tcp::endpoint(asio::ip::make_address(host_), 0));
    return a.local_endpoint().port();  // closed again at once: nobody listens there
  }

  int silent() {
    auto a = std::make_unique<tcp::acceptor>(io_);
    a->open(tcp::v4());
    a->bind(tcp::endpoint(asio::ip::make_address(host_), 0));
    a->listen(0);
    int port = a->local_endpoint().port();
    auto filler = std::make_unique<tcp::socket>(io_);
    filler->connect(tcp::endpoint(asio::ip::make_address(host_), port));
    acceptors_.push_back(std::move(a));
    fillers_.push_back(std::move(filler));
    return port;
  }

 private:
  std::string host_;
  asio::io_context io_;
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors_;
  std::vector<std::unique_ptr<tcp::socket>> fillers_;
};

// Accepts one connection on its own thread and reports how many bytes came before the other side
// closed it.
class ClosingPeer {
 public:
  explicit ClosingPeer(std::function<void(std::size_t)> onClosed) : onClosed_(std::move(onClosed)) {
    acceptor_.async_accept(socket_, [this](boost::system::error_code ec) {
      if (!ec) read();
    });
    thread_ = std::thread([this] { io_.run(); });
  }
  ~ClosingPeer() {
    io_.stop();
    thread_.join();
  }
  int port() const { return acceptor_.local_endpoint().port(); }

 private:
  void read() {
    socket_.async_read_some(asio::buffer(buffer_), [this](boost::system::error_code ec, std::size_t n) {
      received_ += n;
      if (ec) return onClosed_(received_);
      read();
    });
  }

  asio::io_context io_;
  tcp::acceptor acceptor_{io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  tcp::socket socket_{io_};
  char buffer_[64];
  std::size_t received_ = 0;
  std::function<void(std::size_t)> onClosed_;
  std::thread thread_;
};

std::vector<std::string> scan(std::span<const Service> table, CancelPtr cancel = nullptr,
                              std::chrono::milliseconds limit = kServiceConnectLimit,
                              Ipv4 ip = Ipv4(127, 0, 0, 1)) {
  return test::runAwait(scanServices(std::move(cancel), ip, table, limit));
}

TEST(ServiceProbe, OnlyAcceptingPortsCountAndTextsAreSortedByBytes) {
  Listeners l;
  const Service table[] = {{l.open(), "b-open"},
                           {l.refused(), "Refused"},
                           {l.open(), "A-open"},
                           {l.silent(), "Dropped"},
                           {l.open(), "a-open"}};
  auto want = std::vector<std::string>{"A-open:" + std::to_string(table[2].Port),
                                       "a-open:" + std::to_string(table[4].Port),
                                       "b-open:" + std::to_string(table[0].Port)};
  EXPECT_EQ(scan(table), want);
}

TEST(ServiceProbe, NothingOpenGivesAnEmptyList) {
  Listeners l;
  const Service table[] = {{l.refused(), "A"}, {l.silent(), "B"}};
  EXPECT_EQ(scan(table), std::vector<std::string>{});
}

TEST(ServiceProbe, WellKnownTableNamesPortsInByteOrder) {
  // A loopback address of its own, so the well-known ports are free; binding them needs privilege.
  Listeners l("127.51.37.9");
  for (int port : {80, 443, 8080, 8008, 8009})
    if (l.open(port) != port) GTEST_SKIP() << "cannot listen on port " << port << " (needs root)";
  EXPECT_EQ(scan(serviceTable, nullptr, kServiceConnectLimit, Ipv4(127, 51, 37, 9)),
            (std::vector<std::string>{"Cast:8008", "Cast:8009", "HTTP-alt:8080", "HTTP:80", "HTTPS:443"}));
}

TEST(ServiceProbe, CancelledBeforeTheCallFindsNothing) {
  Listeners l;
  const Service table[] = {{l.open(), "Open"}};
  auto cancel = CancelToken::make();
  cancel->cancel();
  EXPECT_EQ(scan(table, cancel), std::vector<std::string>{});
}

TEST(ServiceProbeConcurrency, CancelFromAnotherThreadEndsPendingProbesAndKeepsFoundOnes) {
  Listeners l;
  const Service table[] = {{l.silent(), "Dropped"}, {l.open(), "Open"}};
  auto cancel = CancelToken::make();
  std::thread canceller([&l, cancel, port = table[1].Port] {
    l.waitForProbeDone(port);
    cancel->cancel();
  });
  auto start = std::chrono::steady_clock::now();
  // Two threads run the loop, so the cancellation really arrives from elsewhere while probes complete.
  auto found = test::runAwait(scanServices(cancel, Ipv4(127, 0, 0, 1), table, 60s), 2);
  auto took = std::chrono::steady_clock::now() - start;
  canceller.join();
  EXPECT_EQ(found, std::vector<std::string>{"Open:" + std::to_string(table[1].Port)});
  EXPECT_LT(took, 30s);
}

// A port that serves one client at a time (a printer's) must not stay taken while the host's slower
// probes run out their time: the peer sees its connection closed while a dropped port is still being
// tried, and only that ends the scan. A fallback ends it too, so a connection kept open fails the test
// instead of hanging it; whichever comes first is recorded.
TEST(ServiceProbeConcurrency, EachConnectionClosesOnceMadeWhileOtherProbesStillWait) {
  Listeners l;
  auto cancel = CancelToken::make();
  enum { Nobody, Peer, Fallback };
  std::atomic<int> endedBy{Nobody};
  std::atomic<std::size_t> received{0};
  std::mutex m;
  std::condition_variable ended;
  auto end = [&](int who) {
    int nobody = Nobody;
    if (endedBy.compare_exchange_strong(nobody, who)) cancel->cancel();
    std::lock_guard lock(m);
    ended.notify_all();
  };
  ClosingPeer peer([&](std::size_t bytes) {
    received = bytes;
    end(Peer);
  });
  const Service table[] = {{l.silent(), "Dropped"}, {peer.port(), "Open"}};
  std::thread fallback([&] {
    std::unique_lock lock(m);
    ended.wait_for(lock, 10s, [&] { return endedBy != Nobody; });
    lock.unlock();
    end(Fallback);
  });
  auto found = scan(table, cancel, 60s);
  fallback.join();
  EXPECT_EQ(endedBy.load(), Peer) << "the connection stayed open while the dropped port was tried";
  EXPECT_EQ(received.load(), 0u) << "the probe sent data";
  EXPECT_EQ(found, std::vector<std::string>{"Open:" + std::to_string(table[1].Port)});
}

}  // namespace
}  // namespace qf
