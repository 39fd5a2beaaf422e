#include "support/test_server.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "http/http_types.h"

namespace qf::test {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

TestServer::TestServer(Handler handler, ServerOptions options)
    : server_(std::make_unique<HttpServer>(*io_, std::move(handler), options)) {
  if (auto st = server_->listen(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)); !st.ok())
    throw std::runtime_error(st.error().text);
  port_ = server_->port();
  server_->start(nullptr);
  for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_->run(); });
}

TestServer::~TestServer() {
  // The listener is closed only once no thread runs the context: closing it from here while an
  // accept is in flight on another thread races with that accept.
  io_->stop();
  for (auto& t : threads_) t.join();
  server_->stop();
  server_.reset();
  // Work handed to an agent's blocking pool returns to this context's executors and may still be
  // letting go of them after the reply has reached the test. The context therefore outlives every
  // test: it is kept until the process ends, when the agents and their pools are gone.
  static std::mutex m;
  static std::vector<std::unique_ptr<boost::asio::io_context>> kept;
  std::lock_guard lock(m);
  kept.push_back(std::move(io_));
}

std::string Response::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (headerNameEquals(k, name)) return v;
  return "";
}

bool Response::has(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (headerNameEquals(k, name)) return true;
  return false;
}

std::string rawExchange(unsigned short port, const std::string& bytes, std::chrono::milliseconds wait) {
  asio::io_context io;
  tcp::socket s(io);
  s.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
  asio::write(s, asio::buffer(bytes));
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + wait;
  s.non_blocking(true);
  char buf[65536];
  while (std::chrono::steady_clock::now() < deadline) {
    boost::system::error_code ec;
    size_t n = s.read_some(asio::buffer(buf), ec);
    if (ec == asio::error::would_block) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    if (ec) break;
    out.append(buf, n);
  }
  return out;
}

Response parseResponse(const std::string& raw, bool head) {
  Response r;
  r.raw = raw;
  auto end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return r;
  std::string headText = raw.substr(0, end);
  size_t pos = headText.find("\r\n");
  std::string statusLine = headText.substr(0, pos);
  if (statusLine.size() >= 12) r.status = std::atoi(statusLine.substr(9, 3).c_str());
  while (pos != std::string::npos) {
    size_t next = headText.find("\r\n", pos + 2);
    std::string line =
        headText.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
      std::string v = line.substr(colon + 1);
      while (!v.empty() && v.front() == ' ') v.erase(0, 1);
      r.headers.emplace_back(line.substr(0, colon), v);
    }
    pos = next;
  }
  if (head || r.status == 204 || r.status == 304) return r;
  size_t len = std::strtoull(r.header("Content-Length").c_str(), nullptr, 10);
  r.body = raw.substr(end + 4, len);
  return r;
}

Response request(unsigned short port, const std::string& method, const std::string& target,
                 const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body) {
  std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  for (const auto& [k, v] : headers) req += k + ": " + v + "\r\n";
  if (!body.empty() || method == "POST") req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  req += "Connection: close\r\n\r\n" + body;
  return parseResponse(rawExchange(port, req, std::chrono::milliseconds(60000)), method == "HEAD");
}

}  // namespace qf::test
