#pragma once
// The HTTP/1.1 server: one coroutine per connection on its own strand, header-read and idle
// time-outs, a 1 MiB header limit, bodies read (whole, or as far as the handler needs) with their first
// 1 MiB kept and the rest dropped, keep-alive and pipelining, a cancellation context per request that
// fires when the client goes away, and a cap on the connections served at once.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <memory>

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
};

class HttpServer {
 public:
  HttpServer(boost::asio::io_context& io, Handler handler, ServerOptions options = {});
  ~HttpServer();

  // Opens the listener; the port may be 0 to take any free one.
  Status listen(const boost::asio::ip::tcp::endpoint& at);
  unsigned short port() const;
  // Accepts connections until accepting fails, then calls done with the error.
  void start(std::function<void(Error)> done);
  // Closes the listener. Call it from a thread of the context, or when no thread runs the context.
  void stop();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace qf
