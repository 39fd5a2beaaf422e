#pragma once
// The HTTP/1.1 server: one coroutine per connection on its own strand, header-read and idle
// time-outs, a 1 MiB header limit, bodies read (whole, or as far as the handler needs) with their first
// 1 MiB kept and the rest dropped, keep-alive and pipelining, a cancellation context per request that
// fires when the client goes away, and a cap on the connections served at once.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "core/result.h"
#include "http/http_types.h"

namespace qf {

struct ServerOptions {
  std::chrono::milliseconds headerTimeout{5000};
  std::chrono::milliseconds idleTimeout{30000};
  std::size_t headerLimit = 1048576;
  std::size_t bodyKeep = 1048576;
  // Connections served at once; beyond it a newcomer is told 503 and closed. 0: no cap.
  std::size_t maxConnections = 0;
  // Decides once per connection, from its two ends (the server's, then the client's), whether the client
  // may talk to the server at all; a refused one is told 403 before anything it sends is read, and
  // closed. Empty: every client.
  std::function<bool(const boost::asio::ip::tcp::endpoint&, const boost::asio::ip::tcp::endpoint&)> admitPeer;
};

// Opening a listener: ok(), or why not, telling apart a port the system keeps for itself (on Windows, a
// reserved range): no program holds it, and the refusal lasts until the reservation is lifted.
class ListenStatus : public Status {
 public:
  ListenStatus() = default;
  ListenStatus(Error error, bool portReserved) : Status(std::move(error)), portReserved_(portReserved) {}
  bool portReserved() const { return portReserved_; }

 private:
  bool portReserved_ = false;
};

class HttpServer {
 public:
  HttpServer(boost::asio::io_context& io, Handler handler, ServerOptions options = {});
  ~HttpServer();

  // Opens the listener; the port may be 0 to take any free one.
  ListenStatus listen(const boost::asio::ip::tcp::endpoint& at);
  // Opens one more listener, served alike; nothing happens when the system has no such address (an
  // error only when it has one and it cannot be had).
  Status listenBeside(const boost::asio::ip::tcp::endpoint& at);
  // The first listener's port.
  unsigned short port() const;
  // Accepts connections on every listener until accepting on one fails, then calls done with the error.
  void start(std::function<void(Error)> done);
  // Closes the listeners. Call it from a thread of the context, or when no thread runs the context.
  void stop();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace qf
