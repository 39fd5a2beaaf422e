#include "discovery/ssdp.h"

#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <memory>

#include "core/coroutines.h"
#include "core/deadline_or_cancel.h"
#include "text/unicode.h"

namespace qf {

namespace asio = boost::asio;
using udp = asio::ip::udp;
constexpr std::size_t kDatagramBuffer = 8192;  // a longer answer is cut to this size

namespace {

// The value of `line` when it is the header `name` (given lower-case, colon included).
std::optional<std::string_view> headerValue(std::string_view line, std::string_view lowered,
                                            std::string_view name) {
  if (!lowered.starts_with(name) || line.size() < name.size()) return std::nullopt;
  return text::trimSpace(line.substr(name.size()));  // bytes of the line as it came, as the test saw them
}

struct Collector {
  explicit Collector(asio::strand<asio::any_io_executor> s) : socket(s), deadline(s) {}
  udp::socket socket;
  asio::steady_timer deadline;
  bool over = false;
};

asio::awaitable<SsdpMap> collect(std::chrono::steady_clock::time_point until, std::optional<Ipv4> via) {
  SsdpMap found;
  auto c =
      std::make_shared<Collector>(asio::strand<asio::any_io_executor>(co_await asio::this_coro::executor));
  boost::system::error_code ec;
  auto group = asio::ip::make_address_v4("239.255.255.250", ec);
  if (ec) co_return found;
  c->socket.open(udp::v4(), ec);
  if (ec) co_return found;
  // The system's route for the group is often a VPN's tunnel or a virtual switch, where the scanned
  // network never hears the search. An address gone since the list was read is refused: the search
  // then goes the system's way, as it would with no address at all.
  if (via)
    c->socket.set_option(asio::ip::multicast::outbound_interface(asio::ip::address_v4(via->value())), ec);
  co_await c->socket.async_send_to(asio::buffer(kSsdpSearch), udp::endpoint(group, 1900), errorAsValue);

  DeadlineOrCancel ends(c->deadline, nullptr, [c] {
    c->over = true;
    boost::system::error_code ignored;
    c->socket.cancel(ignored);
  });
  ends.endAt(until);
  auto buffer = std::make_unique<char[]>(kDatagramBuffer);
  udp::endpoint from;
  while (!c->over) {
    auto [recvEc, n] = co_await c->socket.async_receive_from(asio::buffer(buffer.get(), kDatagramBuffer),
                                                             from, errorAsValue);
    if (recvEc) break;
    auto text = ssdpText(std::string_view(buffer.get(), n));
    if (!text.empty() && from.address().is_v4())
      found[Ipv4(from.address().to_v4().to_uint())] = std::move(text);
  }
  co_return found;
}

}  // namespace

std::string ssdpText(std::string_view datagram) {
  std::string_view server, location;
  while (true) {
    auto nl = datagram.find('\n');
    auto line = text::trimSpace(datagram.substr(0, nl));
    auto lowered = text::toLower(line);
    if (auto v = headerValue(line, lowered, "server:")) server = *v;
    if (auto v = headerValue(line, lowered, "location:")) location = *v;
    if (nl == std::string_view::npos) break;
    datagram.remove_prefix(nl + 1);
  }
  std::string joined(server);
  joined += ' ';
  joined += location;
  return std::string(text::trimSpace(joined));
}

asio::awaitable<SsdpMap> discoverSSDP(std::chrono::nanoseconds wait, std::optional<Ipv4> via) {
  auto until = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(wait);
  co_return co_await onOwnStrand(collect(until, via));
}

}  // namespace qf
