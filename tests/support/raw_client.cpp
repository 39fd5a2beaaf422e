#include "support/raw_client.h"

#include <algorithm>
#include <boost/asio/write.hpp>
#include <thread>

namespace qf::test {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

}  // namespace

RawClient::RawClient(unsigned short port) : socket_(io_) {
  socket_.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
}

bool RawClient::send(const std::string& bytes) {
  boost::system::error_code ec;
  asio::write(socket_, asio::buffer(bytes), ec);
  return !ec;
}

RawClient::Outcome RawClient::readUntilClosed(std::chrono::milliseconds wait) {
  Outcome out;
  out.bytes = std::move(pending_);
  pending_.clear();
  auto start = Clock::now();
  socket_.non_blocking(true);
  char buf[65536];
  while (Clock::now() - start < wait) {
    boost::system::error_code ec;
    std::size_t n = socket_.read_some(asio::buffer(buf), ec);
    if (ec == asio::error::would_block) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (ec) {
      out.closed = true;
      break;
    }
    out.bytes.append(buf, n);
  }
  out.end = Clock::now();
  out.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(out.end - start);
  socket_.non_blocking(false);
  return out;
}

std::vector<Response> RawClient::readResponses(std::size_t count, std::chrono::milliseconds wait, bool head) {
  std::vector<Response> out;
  auto start = Clock::now();
  socket_.non_blocking(true);
  char buf[65536];
  while (out.size() < count && Clock::now() - start < wait) {
    std::string rest;
    for (auto& r : splitResponses(pending_, &rest, head)) out.push_back(std::move(r));
    pending_ = std::move(rest);
    if (out.size() >= count) break;
    boost::system::error_code ec;
    std::size_t n = socket_.read_some(asio::buffer(buf), ec);
    if (ec == asio::error::would_block) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (ec) break;
    pending_.append(buf, n);
  }
  socket_.non_blocking(false);
  return out;
}

void RawClient::close() {
  boost::system::error_code ec;
  socket_.close(ec);
}

std::vector<Response> splitResponses(const std::string& raw, std::string* rest, bool head) {
  std::vector<Response> out;
  std::size_t pos = 0;
  for (;;) {
    auto end = raw.find("\r\n\r\n", pos);
    if (end == std::string::npos) break;
    Response r = parseResponse(raw.substr(pos, end + 4 - pos), true);
    std::size_t bodyLen = 0;
    if (!head && r.status != 204 && r.status != 304)
      bodyLen = std::strtoull(r.header("Content-Length").c_str(), nullptr, 10);
    if (raw.size() < end + 4 + bodyLen) break;
    r.body = raw.substr(end + 4, bodyLen);
    r.raw = raw.substr(pos, end + 4 + bodyLen - pos);
    out.push_back(std::move(r));
    pos = end + 4 + bodyLen;
  }
  if (rest) *rest = raw.substr(pos);
  return out;
}

std::vector<std::pair<std::string, std::string>> headersExcept(const Response& r,
                                                               std::vector<std::string> skip) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [k, v] : r.headers) {
    std::string name = lower(k);
    if (std::find(skip.begin(), skip.end(), name) == skip.end()) out.emplace_back(name, v);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace qf::test
