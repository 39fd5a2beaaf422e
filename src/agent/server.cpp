#include "agent/server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <limits>
#include <optional>

#include "agent/request_parser.h"
#include "agent/response_bytes.h"

namespace qf {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using asio::use_awaitable;
constexpr auto nothrow = asio::as_tuple(use_awaitable);

namespace {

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
        if (ec == asio::error::connection_aborted) continue;
        if (ec == asio::error::no_descriptors) {
          // Out of file descriptors: wait for some to be freed instead of spinning on the listener.
          asio::steady_timer pause(acceptor.get_executor(), std::chrono::milliseconds(50));
          co_await pause.async_wait(nothrow);
          continue;
        }
        if (done) done(Error{"accept: " + ec.message()});
        co_return;
      }
      auto strand = asio::make_strand(io);
      // A failing connection ends alone; it never takes the server down with it.
      asio::co_spawn(strand, self->session(beast::tcp_stream(std::move(socket))), [](std::exception_ptr) {});
    }
  }

  // Waits, at most the idle time-out, for the first byte of the next request on a kept-alive
  // connection, keeping it in the buffer.
  asio::awaitable<bool> awaitNextRequest(beast::tcp_stream& stream, beast::flat_buffer& buffer) {
    if (buffer.size() > 0) co_return true;
    stream.expires_after(opt.idleTimeout);
    auto [ec, n] = co_await stream.async_read_some(buffer.prepare(4096), nothrow);
    buffer.commit(n);
    co_return !ec && n > 0;
  }

  // Ends a connection after a reply that closes it. Reading what the client still sends, for a short
  // while, keeps the system from answering those bytes with a reset that could destroy the reply
  // before the client has read it.
  static asio::awaitable<void> closeAfterReply(beast::tcp_stream& stream) {
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream.expires_after(std::chrono::milliseconds(500));
    char sink[4096];
    for (;;) {
      auto [rec, n] = co_await stream.async_read_some(asio::buffer(sink), nothrow);
      if (rec) break;
    }
    stream.socket().close(ec);
  }

  // While a handler runs, a read on the socket notices the client going away. Any data that arrives
  // instead (a pipelined request) is kept and ends the watch.
  struct ClientWatch {
    asio::cancellation_signal stop;
    std::optional<asio::steady_timer> ended;  // made when the session must wait for the read to end
    bool handlerDone = false;
    bool reading = false;
  };

  asio::awaitable<void> runHandler(beast::tcp_stream& stream, beast::flat_buffer& buffer, Request& req,
                                   Reply& rep) {
    auto ex = co_await asio::this_coro::executor;
    auto watch = std::make_shared<ClientWatch>();
    // Most handlers answer without waiting on anything. The watch starts only once the handler has
    // given up the connection's strand, so those handlers cost no extra read on the socket.
    asio::post(ex, [watch, ex, &stream, &buffer, cancel = req.cancel] {
      if (watch->handlerDone) return;
      watch->reading = true;
      stream.socket().async_read_some(
          buffer.prepare(4096),
          asio::bind_cancellation_slot(
              watch->stop.slot(),
              asio::bind_executor(ex, [watch, &buffer, cancel](beast::error_code ec, std::size_t n) {
                buffer.commit(n);
                watch->reading = false;
                if (ec != asio::error::operation_aborted && (ec || n == 0)) cancel->cancel();
                if (watch->ended) watch->ended->cancel();
              })));
    });
    try {
      co_await handler(req, rep);
    } catch (const std::exception&) {
      rep = Reply{};
      rep.status = 500;
      rep.set("Content-Type", "text/plain; charset=utf-8");
      rep.body = "500 Internal Server Error\n";
    }
    watch->handlerDone = true;
    req.cancel->cancel();
    if (watch->reading) {
      watch->ended.emplace(ex, asio::steady_timer::time_point::max());
      watch->stop.emit(asio::cancellation_type::all);
      co_await watch->ended->async_wait(nothrow);
    }
  }

  // A reply of the server's own that ends the connection; false when it could not be written.
  static asio::awaitable<bool> writePlain(beast::tcp_stream& stream, http::status status, std::string body) {
    std::string bytes = closingResponse(int(status), body);
    stream.expires_after(std::chrono::seconds(5));
    auto [ec, n] = co_await asio::async_write(stream, asio::buffer(bytes), nothrow);
    co_return !ec;
  }

  asio::awaitable<void> session(beast::tcp_stream stream) {
    beast::flat_buffer buffer;
    // The first request's header must be whole within the header time-out of the connection's
    // start; a later one within the header time-out of its first byte.
    stream.expires_after(opt.headerTimeout);
    bool reply = false;  // a reply that ends the connection was written
    for (bool first = true;; first = false) {
      if (!first) {
        if (!co_await awaitNextRequest(stream, buffer)) break;
        stream.expires_after(opt.headerTimeout);
      }
      RequestParser parser(opt.bodyKeep);
      parser.header_limit(std::uint32_t(opt.headerLimit));
      parser.body_limit(boost::none);
      auto [hec, hn] = co_await http::async_read_header(stream, buffer, parser, nothrow);
      if (hec == http::error::header_limit) {
        reply = co_await writePlain(stream, http::status::request_header_fields_too_large,
                                    "431 Request Header Fields Too Large");
        break;
      }
      if (hec == beast::error::timeout || hec == http::error::end_of_stream || hec == asio::error::eof) break;
      if (hec) {
        reply = co_await writePlain(stream, http::status::bad_request, "400 Bad Request");
        break;
      }
      Request req;
      req.headers = std::move(parser.headers);
      auto expect = req.header("Expect");
      if (expect && headerNameEquals(*expect, "100-continue") && parser.version >= 11) {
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
          reply = co_await writePlain(stream, http::status::bad_request, "400 Bad Request");
        break;
      }
      bool keepAlive = parser.keep_alive();
      req.method = std::move(parser.method);
      req.target = std::move(parser.target);
      req.body = std::move(parser.body);
      Reply rep;
      if (req.method == "OPTIONS" && req.target == "*") {
        rep.status = 200;
        rep.set("Content-Length", "0");
      } else if (!splitTarget(req.target, req.path, req.query)) {
        reply = co_await writePlain(stream, http::status::bad_request, "400 Bad Request");
        break;
      } else {
        co_await runHandler(stream, buffer, req, rep);
      }
      if (!co_await writeReply(stream, req, rep, keepAlive, parser.version)) break;
      if (!keepAlive) {
        reply = true;
        break;
      }
    }
    if (reply) co_await closeAfterReply(stream);
    beast::error_code ec;
    stream.socket().close(ec);
  }

  asio::awaitable<bool> writeReply(beast::tcp_stream& stream, const Request& req, Reply& rep, bool keepAlive,
                                   unsigned version) {
    std::string bytes = responseBytes(rep, req.method == "HEAD", keepAlive, version);
    stream.expires_never();
    auto [ec, n] = co_await asio::async_write(stream, asio::buffer(bytes), nothrow);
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
    Error failure{"listen tcp " + at.address().to_string() + ":" + std::to_string(at.port()) + ": " +
                  ec.message()};
    a.close(ec);
    return failure;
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
