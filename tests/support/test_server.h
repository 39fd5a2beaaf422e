#pragma once
// The real HTTP server on an ephemeral loopback port, run by its own threads, and a raw client.
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http/server.h"

namespace qf::test {

class TestServer {
 public:
  explicit TestServer(Handler handler, ServerOptions options = {});
  ~TestServer();
  unsigned short port() const { return port_; }

 private:
  std::unique_ptr<boost::asio::io_context> io_ = std::make_unique<boost::asio::io_context>();
  std::unique_ptr<HttpServer> server_;
  std::vector<std::thread> threads_;
  unsigned short port_ = 0;
};

struct Response {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string raw;
  std::string header(const std::string& name) const;  // "" when absent
  bool has(const std::string& name) const;
};

// Sends the bytes as they are and reads until the server closes or `wait` passes; the raw reply.
std::string rawExchange(unsigned short port, const std::string& bytes,
                        std::chrono::milliseconds wait = std::chrono::milliseconds(3000));
// Parses one HTTP/1.1 reply (Content-Length framed, or no body for HEAD/204/304).
Response parseResponse(const std::string& raw, bool head = false);
// One request on its own connection, "Connection: close" added.
Response request(unsigned short port, const std::string& method, const std::string& target,
                 const std::vector<std::pair<std::string, std::string>>& headers = {},
                 const std::string& body = "");

}  // namespace qf::test
