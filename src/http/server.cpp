#include "http/server.h"

#include <atomic>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <deque>
#include <limits>
#include <optional>
#include <tuple>

#include "core/coroutines.h"
#include "http/reply.h"
#include "http/request_parser.h"
#include "http/request_target.h"
#include "http/response_bytes.h"
#include "platform/listener.h"

namespace qf {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using asio::use_awaitable;

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
  Impl(asio::io_context& io, Handler h, ServerOptions o) : io(io), handler(std::move(h)), opt(o) {}

  asio::io_context& io;
  std::deque<tcp::acceptor> acceptors;  // a deque: opening one more leaves the others where they are
  Handler handler;
  ServerOptions opt;
  std::atomic<std::size_t> sessions{0};
  std::atomic<std::size_t> refusing{0};
  // Refusals still being written; past this many a newcomer is closed without a word, so refusing can
  // never hold more than a few descriptors itself.
  static constexpr std::size_t kMostRefusing = 64;

  // Serves the connection, or refuses it when the cap is reached.
  void admit(tcp::socket socket) {
    auto self = shared_from_this();
    auto strand = asio::make_strand(io);
    if (opt.maxConnections == 0 || sessions.load() < opt.maxConnections) {
      ++sessions;
      // A reply with holds leaves in two writes (writeReleasing); with Nagle's rule its last byte would
      // wait for the client's delayed acknowledgement of the rest.
      beast::error_code ec;
      socket.set_option(tcp::no_delay(true), ec);
      // A failing connection ends alone; it never takes the server down with it.
      asio::co_spawn(strand, screened(beast::tcp_stream(std::move(socket))),
                     [self](std::exception_ptr) { --self->sessions; });
    } else if (refusing.load() < kMostRefusing) {
      ++refusing;
      asio::co_spawn(strand, refuse(beast::tcp_stream(std::move(socket))),
                     [self](std::exception_ptr) { --self->refusing; });
    } else {
      beast::error_code ec;
      socket.close(ec);
    }
  }

  // A reply rather than a bare close: a browser shows the page (or its developer) a status that says
  // why, where a connection closed without a word reads as a network failure, and is retried.
  static asio::awaitable<void> refuse(beast::tcp_stream stream) {
    // Awaited before the if, not in its condition: GCC 12 work-around (core/coroutines.h).
    bool written = co_await writePlain(stream, http::status::service_unavailable, "503 Service Unavailable");
    if (written) co_await closeAfterReply(stream);
  }

  // The client's account is checked before anything it sends is read, so a refused client gets the
  // refusal whatever its request, and nothing behind the server is reached.
  asio::awaitable<void> screened(beast::tcp_stream stream) {
    if (opt.admitPeer && !peerAdmitted(stream.socket())) {
      bool written = co_await writeAccountRefusal(stream);
      if (written) co_await closeAfterReply(stream);
      co_return;
    }
    co_await session(std::move(stream));
  }

  bool peerAdmitted(const tcp::socket& socket) const {
    beast::error_code lec, rec;
    auto local = socket.local_endpoint(lec);
    auto remote = socket.remote_endpoint(rec);
    return !lec && !rec && opt.admitPeer(local, remote);
  }

  static asio::awaitable<bool> writeAccountRefusal(beast::tcp_stream& stream) {
    Reply rep;
    errorReply(rep, "Utilisateur non autorise", 403);
    std::string bytes = responseBytes(rep, false, false, 11);
    stream.expires_after(std::chrono::seconds(5));
    co_return co_await writeReleasing(stream, bytes, nullptr);
  }

  // Opens one more listener; on failure none is kept.
  beast::error_code open(const tcp::endpoint& at) {
    beast::error_code ec;
    auto& a = acceptors.emplace_back(io);
    a.open(at.protocol(), ec);
    // An IPv6 listener takes its own address alone, never IPv4 ones mapped into it.
    if (!ec && at.address().is_v6()) a.set_option(asio::ip::v6_only(true), ec);
    if (!ec) platform::claimListenAddress(a, ec);
    if (!ec) a.bind(at, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      beast::error_code ignored;
      a.close(ignored);
      acceptors.pop_back();
    }
    return ec;
  }

  asio::awaitable<void> acceptLoop(tcp::acceptor& acceptor, std::function<void(Error)> done) {
    auto self = shared_from_this();
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(errorAsValue);
      if (ec) {
        if (ec == asio::error::connection_aborted) continue;
        if (ec == asio::error::no_descriptors) {
          // Out of file descriptors: wait for some to be freed instead of spinning on the listener.
          asio::steady_timer pause(acceptor.get_executor(), std::chrono::milliseconds(50));
          co_await pause.async_wait(errorAsValue);
          continue;
        }
        if (done) done(Error{"accept: " + ec.message()});
        co_return;
      }
      admit(std::move(socket));
    }
  }

  // Waits, at most the idle time-out, for the first byte of the next request on a kept-alive
  // connection, keeping it in the buffer.
  asio::awaitable<bool> awaitNextRequest(beast::tcp_stream& stream, beast::flat_buffer& buffer) {
    if (buffer.size() > 0) co_return true;
    stream.expires_after(opt.idleTimeout);
    auto [ec, n] = co_await stream.async_read_some(buffer.prepare(4096), errorAsValue);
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
      auto [rec, n] = co_await stream.async_read_some(asio::buffer(sink), errorAsValue);
      if (rec) break;
    }
    stream.socket().close(ec);
  }

  // While a handler runs, a read on the socket notices the client going away. Any data that arrives
  // instead (a pipelined request, or a body the handler has not asked for) is kept and ends the watch.
  // The watch pauses while the handler reads the body, so only one read is ever pending.
  struct ClientWatch {
    asio::cancellation_signal stop;
    std::optional<asio::steady_timer> ended;  // made when the session must wait for the read to end
    bool handlerDone = false;
    bool bodyReading = false;
    bool reading = false;
  };

  // One request's state while its handler runs; lives in the session's frame.
  struct Exchange {
    beast::tcp_stream& stream;
    beast::flat_buffer& buffer;
    RequestParser& parser;
    Request& req;
    // The connection's strand: the watch's completion runs there, so it cannot slip in between the
    // steps of stopWatch.
    asio::any_io_executor strand{};
    std::shared_ptr<ClientWatch> watch = std::make_shared<ClientWatch>();
    bool expectContinue = false;
    bool continueSent = false;
    bool badBody = false;  // the body broke the framing rules: the server answers 400 itself
  };

  static void startWatch(Exchange& x) {
    auto& w = *x.watch;
    if (w.handlerDone || w.bodyReading || w.reading) return;
    w.reading = true;
    auto ex = x.strand;
    x.stream.socket().async_read_some(
        x.buffer.prepare(4096),
        asio::bind_cancellation_slot(
            w.stop.slot(),
            asio::bind_executor(ex, [watch = x.watch, &buffer = x.buffer, cancel = x.req.cancel](
                                        beast::error_code ec, std::size_t n) {
              buffer.commit(n);
              watch->reading = false;
              if (ec != asio::error::operation_aborted && (ec || n == 0)) cancel->cancel();
              if (watch->ended) watch->ended->cancel();
            })));
  }

  static asio::awaitable<void> stopWatch(ClientWatch& w) {
    if (!w.reading) co_return;
    w.ended.emplace(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    w.stop.emit(asio::cancellation_type::all);
    co_await w.ended->async_wait(errorAsValue);
    w.ended.reset();
  }

  // Reads the rest of the body for a handler that asked for it, or with `enough` only as far as the
  // handler needs. There is no time-out on a body.
  asio::awaitable<bool> readBody(Exchange& x, Request::BodyEnough enough) {
    if (x.parser.is_done()) co_return true;
    x.watch->bodyReading = true;
    co_await stopWatch(*x.watch);
    bool ok = true;
    if (x.expectContinue && !x.continueSent) {
      // The client waits for this before it sends the body.
      x.continueSent = true;
      static constexpr std::string_view cont = "HTTP/1.1 100 Continue\r\n\r\n";
      x.stream.expires_after(opt.headerTimeout);
      auto [cec, cn] = co_await asio::async_write(x.stream, asio::buffer(cont), errorAsValue);
      ok = !cec;
    }
    if (ok) {
      x.stream.expires_never();
      beast::error_code bec;
      if (enough) {
        while (!bec && !x.parser.is_done() && !handlerHasEnough(x, enough))
          std::tie(bec, std::ignore) =
              co_await http::async_read_some(x.stream, x.buffer, x.parser, errorAsValue);
      } else {
        std::tie(bec, std::ignore) = co_await http::async_read(x.stream, x.buffer, x.parser, errorAsValue);
      }
      ok = !bec;
      x.badBody = bec && !clientLeft(bec);
    }
    // What is left of the body is read and dropped after the reply (drainBody).
    x.req.body = x.parser.takeBody();
    x.watch->bodyReading = false;
    if (!ok) {
      x.req.cancel->cancel();
      co_return false;
    }
    startWatch(x);
    co_return true;
  }

  // The handler acts once it has what it looks at, or all the server keeps of a body.
  bool handlerHasEnough(const Exchange& x, const Request::BodyEnough& enough) const {
    return x.parser.body.size() >= opt.bodyKeep || enough(x.parser.body);
  }

  static bool clientLeft(const beast::error_code& ec) {
    return ec == asio::error::eof || ec == http::error::end_of_stream || ec == http::error::partial_message ||
           ec == asio::error::connection_reset;
  }

  asio::awaitable<void> runHandler(Exchange& x, Reply& rep) {
    auto ex = co_await asio::this_coro::executor;
    x.strand = ex;
    auto self = shared_from_this();
    x.req.bodySource = [self, &x](Request::BodyEnough enough) {
      return self->readBody(x, std::move(enough));
    };
    // Most handlers answer without waiting on anything. The watch starts only once the handler has
    // given up the connection's strand, so those handlers cost no extra read on the socket.
    asio::post(ex, [&x, watch = x.watch] {
      if (!watch->handlerDone) startWatch(x);
    });
    try {
      co_await handler(x.req, rep);
    } catch (const std::exception&) {
      // The handler chain catches its own failures; this is the last resort.
      rep = Reply{};
      rep.status = 500;
      rep.set("Content-Type", "text/plain; charset=utf-8");
      rep.body = "500 Internal Server Error\n";
    }
    x.req.bodySource = nullptr;
    x.watch->handlerDone = true;
    x.req.cancel->cancel();
    co_await stopWatch(*x.watch);
  }

  // After a reply to a request whose body the handler left unread, the body is read and dropped,
  // bounded by the header time-out; false when it did not come and the connection must close.
  asio::awaitable<bool> drainBody(Exchange& x) {
    if (x.parser.is_done()) co_return true;
    x.stream.expires_after(opt.headerTimeout);
    auto [ec, n] = co_await http::async_read(x.stream, x.buffer, x.parser, errorAsValue);
    co_return !ec;
  }

  using Holds = std::vector<std::shared_ptr<void>>;

  // Writes a reply; false when it could not be written. The holds go once all but the last byte is out
  // and before that byte is sent: a client that has the whole reply may at once ask for what they guard
  // (the next scan), and must find it free, however late this session's threads come back to the write.
  static asio::awaitable<bool> writeReleasing(beast::tcp_stream& stream, std::string_view bytes,
                                              Holds* holds) {
    std::size_t first = holds && !holds->empty() ? bytes.size() - 1 : bytes.size();
    auto [ec, n] = co_await asio::async_write(stream, asio::buffer(bytes.data(), first), errorAsValue);
    if (holds) holds->clear();
    if (ec || first == bytes.size()) co_return !ec;
    auto [lec, ln] = co_await asio::async_write(stream, asio::buffer(bytes.substr(first)), errorAsValue);
    co_return !lec;
  }

  // A reply of the server's own that ends the connection; false when it could not be written.
  static asio::awaitable<bool> writePlain(beast::tcp_stream& stream, http::status status, std::string body,
                                          Holds* holds = nullptr) {
    std::string bytes = closingResponse(int(status), body);
    stream.expires_after(std::chrono::seconds(5));
    co_return co_await writeReleasing(stream, bytes, holds);
  }

  asio::awaitable<void> session(beast::tcp_stream stream) {
    beast::flat_buffer buffer;
    // The first request's header must be whole within the header time-out of the connection's
    // start; a later one within the header time-out of its first byte.
    stream.expires_after(opt.headerTimeout);
    bool reply = false;  // a reply that ends the connection was written
    for (bool first = true;; first = false) {
      if (!first) {
        // Awaited before the if, not in its condition: GCC 12 work-around (core/coroutines.h).
        const bool another = co_await awaitNextRequest(stream, buffer);
        if (!another) break;
        stream.expires_after(opt.headerTimeout);
      }
      RequestParser parser(opt.bodyKeep);
      parser.header_limit(std::uint32_t(opt.headerLimit));
      parser.body_limit(boost::none);
      auto [hec, hn] = co_await http::async_read_header(stream, buffer, parser, errorAsValue);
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
      req.method = std::move(parser.method);
      req.target = std::move(parser.target);
      Exchange x{stream, buffer, parser, req};
      auto expect = req.header("Expect");
      x.expectContinue = expect && headerNameEquals(*expect, "100-continue") && parser.version >= 11;
      stream.expires_never();
      bool keepAlive = parser.keep_alive();
      Reply rep;
      if (req.method == "OPTIONS" && req.target == "*") {
        rep.status = 200;
        rep.set("Content-Length", "0");
      } else if (!splitTarget(req.target, req.path, req.query)) {
        reply = co_await writePlain(stream, http::status::bad_request, "400 Bad Request");
        break;
      } else {
        co_await runHandler(x, rep);
      }
      if (x.badBody) {
        reply = co_await writePlain(stream, http::status::bad_request, "400 Bad Request", &rep.holds);
        break;
      }
      // A client that waits for the go-ahead before it sends its body will not send it now: the connection
      // ends with this reply.
      if (!parser.is_done() && x.expectContinue && !x.continueSent) keepAlive = false;
      // Awaited before the if, not in its condition, and under an if, not in an operand of `&&`: GCC 12
      // work-around (core/coroutines.h).
      const bool written = co_await writeReply(stream, req, rep, keepAlive, parser.version);
      if (!written) break;
      bool goOn = keepAlive;
      if (goOn) goOn = co_await drainBody(x);
      if (!goOn) {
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
    co_return co_await writeReleasing(stream, bytes, &rep.holds);
  }
};

HttpServer::HttpServer(asio::io_context& io, Handler handler, ServerOptions options)
    : impl_(std::make_shared<Impl>(io, std::move(handler), options)) {}

HttpServer::~HttpServer() {
  stop();
}

namespace {

std::string endpointText(const tcp::endpoint& at) {
  auto host = at.address().to_string();
  if (at.address().is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(at.port());
}

}  // namespace

ListenStatus HttpServer::listen(const tcp::endpoint& at) {
  auto ec = impl_->open(at);
  if (!ec) return {};
  if (platform::portReservedBySystem(at, ec))
    return {
        Error{"Port " + std::to_string(at.port()) +
              " reserve par Windows (plage de ports exclue, souvent par Hyper-V, WSL2 ou Docker): "
              "impossible d'ecouter sur " +
              endpointText(at) + ". Plages reservees: netsh int ipv4 show excludedportrange protocol=tcp"},
        true};
  return {Error{"listen tcp " + endpointText(at) + ": " + ec.message()}, false};
}

Status HttpServer::listenBeside(const tcp::endpoint& at) {
  auto ec = impl_->open(at);
  namespace errc = boost::system::errc;
  if (!ec || ec == errc::address_not_available || ec == errc::address_family_not_supported) return ok();
  return Error{"listen tcp " + endpointText(at) + ": " + ec.message()};
}

unsigned short HttpServer::port() const {
  beast::error_code ec;
  if (impl_->acceptors.empty()) return 0;
  return impl_->acceptors.front().local_endpoint(ec).port();
}

void HttpServer::start(std::function<void(Error)> done) {
  for (auto& a : impl_->acceptors)
    asio::co_spawn(a.get_executor(), impl_->acceptLoop(a, done), asio::detached);
}

void HttpServer::stop() {
  beast::error_code ec;
  for (auto& a : impl_->acceptors) a.close(ec);
}

}  // namespace qf
