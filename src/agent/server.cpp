#include "agent/server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <ctime>
#include <limits>

namespace qf {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using asio::use_awaitable;
constexpr auto nothrow = asio::as_tuple(use_awaitable);

namespace {

// A request body that is read in full but keeps only its first `limit` bytes.
struct CappedBody {
  struct value_type {
    std::string data;
    std::size_t limit = 1048576;
  };
  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& v) : v_(v) {}
    void init(const boost::optional<std::uint64_t>&, beast::error_code& ec) { ec = {}; }
    template <class Buffers>
    std::size_t put(const Buffers& buffers, beast::error_code& ec) {
      std::size_t n = 0;
      for (auto b : beast::buffers_range_ref(buffers)) {
        std::size_t keep = std::min(b.size(), v_.limit - std::min(v_.limit, v_.data.size()));
        v_.data.append(static_cast<const char*>(b.data()), keep);
        n += b.size();
      }
      ec = {};
      return n;
    }
    void finish(beast::error_code& ec) { ec = {}; }

   private:
    value_type& v_;
  };
};

std::string httpDate() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &now);
#else
  gmtime_r(&now, &tm);
#endif
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits the request-target into its decoded path and raw query; false when it cannot be read.
bool splitTarget(std::string_view target, std::string& path, std::string& query) {
  if (target.starts_with("http://") || target.starts_with("https://")) {
    auto start = target.find("//") + 2;
    auto slash = target.find_first_of("/?", start);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  if (target.empty() || target[0] != '/') return false;
  auto q = target.find('?');
  std::string_view rawPath = target.substr(0, q);
  if (q != std::string_view::npos) query.assign(target.substr(q + 1));
  path.clear();
  for (size_t i = 0; i < rawPath.size(); ++i) {
    if (rawPath[i] != '%') {
      path += rawPath[i];
      continue;
    }
    if (i + 2 >= rawPath.size() + 0 || hexValue(rawPath[i + 1]) < 0 || hexValue(rawPath[i + 2]) < 0)
      return false;
    path += char(hexValue(rawPath[i + 1]) * 16 + hexValue(rawPath[i + 2]));
    i += 2;
  }
  return true;
}

}  // namespace

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
  Impl(asio::io_context& io, Handler h, ServerOptions o)
      : io(io), acceptor(io), handler(std::move(h)), opt(o) {}

  asio::io_context& io;
  tcp::acceptor acceptor;
  Handler handler;
  ServerOptions opt;

  asio::awaitable<void> acceptLoop(std::function<void(Error)> done) {
    auto self = shared_from_this();
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(nothrow);
      if (ec) {
        if (ec == asio::error::no_descriptors || ec == asio::error::connection_aborted) continue;
        if (done) done(Error{"accept: " + ec.message()});
        co_return;
      }
      auto strand = asio::make_strand(io);
      // A failing connection ends alone; it never takes the server down with it.
      asio::co_spawn(strand, self->session(beast::tcp_stream(std::move(socket))), [](std::exception_ptr) {});
    }
  }

  // Waits for the first byte of the next request (idle time-out), keeping it in the buffer.
  asio::awaitable<bool> awaitRequestStart(beast::tcp_stream& stream, beast::flat_buffer& buffer, bool first) {
    if (buffer.size() > 0) co_return true;
    stream.expires_after(first ? opt.headerTimeout : opt.idleTimeout);
    auto [ec, n] = co_await stream.async_read_some(buffer.prepare(4096), nothrow);
    buffer.commit(n);
    co_return !ec && n > 0;
  }

  // While the handler runs, notice the client going away. Like a read of one byte: any data that
  // arrives (a pipelined request) is kept and ends the watch.
  asio::awaitable<void> watchClient(beast::tcp_stream& stream, beast::flat_buffer& buffer, CancelPtr cancel) {
    stream.expires_never();
    auto [ec, n] = co_await stream.socket().async_read_some(buffer.prepare(4096), nothrow);
    buffer.commit(n);
    if (ec == asio::error::operation_aborted) co_return;
    if (ec || n == 0) cancel->cancel();
  }

  asio::awaitable<void> runHandler(beast::tcp_stream& stream, beast::flat_buffer& buffer, Request& req,
                                   Reply& rep) {
    auto ex = co_await asio::this_coro::executor;
    asio::cancellation_signal stopWatch;
    auto finished = std::make_shared<bool>(false);
    auto watchEnded = std::make_shared<asio::steady_timer>(ex, asio::steady_timer::time_point::max());
    asio::co_spawn(ex, watchClient(stream, buffer, req.cancel),
                   asio::bind_cancellation_slot(stopWatch.slot(), [finished, watchEnded](std::exception_ptr) {
                     *finished = true;
                     watchEnded->cancel();
                   }));
    try {
      co_await handler(req, rep);
    } catch (const std::exception&) {
      rep = Reply{};
      rep.status = 500;
      rep.set("Content-Type", "text/plain; charset=utf-8");
      rep.body = "500 Internal Server Error\n";
    }
    req.cancel->cancel();
    if (!*finished) {
      stopWatch.emit(asio::cancellation_type::all);
      co_await watchEnded->async_wait(nothrow);
    }
  }

  static asio::awaitable<void> writePlain(beast::tcp_stream& stream, http::status status, std::string body) {
    http::response<http::string_body> res{status, 11};
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    res.set(http::field::connection, "close");
    res.body() = std::move(body);
    res.prepare_payload();
    stream.expires_after(std::chrono::seconds(5));
    co_await http::async_write(stream, res, nothrow);
  }

  asio::awaitable<void> session(beast::tcp_stream stream) {
    beast::flat_buffer buffer;
    bool first = true;
    for (;;) {
      if (!co_await awaitRequestStart(stream, buffer, first)) break;
      first = false;
      http::request_parser<CappedBody> parser;
      parser.header_limit(std::uint32_t(opt.headerLimit));
      parser.body_limit(std::numeric_limits<std::uint64_t>::max());
      parser.get().body().limit = opt.bodyKeep;
      stream.expires_after(opt.headerTimeout);
      auto [hec, hn] = co_await http::async_read_header(stream, buffer, parser, nothrow);
      if (hec == http::error::header_limit) {
        co_await writePlain(stream, http::status::request_header_fields_too_large,
                            "431 Request Header Fields Too Large");
        break;
      }
      if (hec == beast::error::timeout || hec == http::error::end_of_stream || hec == asio::error::eof) break;
      if (hec) {
        co_await writePlain(stream, http::status::bad_request, "400 Bad Request");
        break;
      }
      auto& head = parser.get();
      if (head[http::field::expect] == "100-continue" && head.version() >= 11) {
        stream.expires_after(opt.headerTimeout);
        static constexpr std::string_view cont = "HTTP/1.1 100 Continue\r\n\r\n";
        auto [cec, cn] = co_await asio::async_write(stream, asio::buffer(cont), nothrow);
        if (cec) break;
      }
      stream.expires_never();
      auto [bec, bn] = co_await http::async_read(stream, buffer, parser, nothrow);
      if (bec) {
        if (bec != asio::error::eof && bec != http::error::end_of_stream &&
            bec != http::error::partial_message && bec != asio::error::connection_reset)
          co_await writePlain(stream, http::status::bad_request, "400 Bad Request");
        break;
      }
      auto msg = parser.release();
      bool keepAlive = msg.keep_alive();
      Request req;
      req.method = std::string(msg.method_string());
      req.target = std::string(msg.target());
      for (const auto& f : msg)
        req.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
      req.body = std::move(msg.body().data);
      Reply rep;
      if (req.method == "OPTIONS" && req.target == "*") {
        rep.status = 200;
        rep.set("Content-Length", "0");
      } else if (!splitTarget(req.target, req.path, req.query)) {
        co_await writePlain(stream, http::status::bad_request, "400 Bad Request");
        break;
      } else {
        co_await runHandler(stream, buffer, req, rep);
      }
      if (!co_await writeReply(stream, req, rep, keepAlive, msg.version())) break;
      if (!keepAlive) break;
    }
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream.socket().close(ec);
  }

  asio::awaitable<bool> writeReply(beast::tcp_stream& stream, const Request& req, Reply& rep, bool keepAlive,
                                   unsigned version) {
    http::response<http::string_body> res{static_cast<http::status>(rep.status), version};
    for (const auto& [k, v] : rep.headers)
      if (!headerNameEquals(k, "Content-Length")) res.insert(k, v);
    if (!rep.find("Date")) res.set(http::field::date, httpDate());
    bool noBody = rep.status == 204 || rep.status == 304 || (rep.status >= 100 && rep.status < 200);
    if (!noBody) res.set(http::field::content_length, std::to_string(rep.body.size()));
    if (!noBody && req.method != "HEAD") res.body() = std::move(rep.body);
    res.keep_alive(keepAlive);
    stream.expires_never();
    http::response_serializer<http::string_body> sr{res};
    auto [ec, n] = co_await http::async_write(stream, sr, nothrow);
    co_return !ec;
  }
};

HttpServer::HttpServer(asio::io_context& io, Handler handler, ServerOptions options)
    : impl_(std::make_shared<Impl>(io, std::move(handler), options)) {}

HttpServer::~HttpServer() {
  stop();
}

Status HttpServer::listen(const tcp::endpoint& at) {
  beast::error_code ec;
  auto& a = impl_->acceptor;
  a.open(at.protocol(), ec);
  if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(at, ec);
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    std::string what = "listen tcp " + at.address().to_string() + ":" + std::to_string(at.port()) + ": ";
    a.close(ec);
    return Error{what + ec.message()};
  }
  return std::nullopt;
}

unsigned short HttpServer::port() const {
  beast::error_code ec;
  return impl_->acceptor.local_endpoint(ec).port();
}

void HttpServer::start(std::function<void(Error)> done) {
  asio::co_spawn(impl_->acceptor.get_executor(), impl_->acceptLoop(std::move(done)), asio::detached);
}

void HttpServer::stop() {
  beast::error_code ec;
  impl_->acceptor.close(ec);
}

}  // namespace qf
