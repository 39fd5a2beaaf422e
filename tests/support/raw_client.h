#pragma once
// A blocking loopback client for the HTTP tests that need to see the connection itself: when the
// server closes it, what arrived before, and several replies on one connection.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "support/test_server.h"

namespace qf::test {

class RawClient {
 public:
  explicit RawClient(unsigned short port);
  // False when the server has closed the connection (or reset it) under the write.
  bool send(const std::string& bytes);
  // Reads until the server closes the connection or `wait` passes.
  struct Outcome {
    std::string bytes;
    bool closed = false;
    std::chrono::milliseconds elapsed{0};  // from the call until the close (or until `wait` passed)
    // When it closed (or `wait` passed): a test that bounds a server time-out from below measures from a
    // moment of its own taken before whatever starts the server's timer.
    std::chrono::steady_clock::time_point end;
  };
  Outcome readUntilClosed(std::chrono::milliseconds wait);
  // Reads until `count` whole replies (framed by Content-Length) have arrived or `wait` passes.
  std::vector<Response> readResponses(std::size_t count, std::chrono::milliseconds wait, bool head = false);
  void close();

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  std::string pending_;
};

// Splits a byte stream into the whole replies it holds; what remains of a cut-off reply stays in `rest`.
std::vector<Response> splitResponses(const std::string& raw, std::string* rest = nullptr, bool head = false);

// The reply's headers other than those named, as (lower-case name, value), sorted: comparing it with an
// expected list shows a missing, extra or repeated header.
std::vector<std::pair<std::string, std::string>> headersExcept(const Response& r,
                                                               std::vector<std::string> skip = {"date"});

}  // namespace qf::test
