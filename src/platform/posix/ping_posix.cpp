// The Linux side of the shared ping (platform/ping.cpp): an unprivileged ICMP socket, and the arguments of
// the system's ping program that stands in where the system refuses the socket.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/generic/datagram_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <cstring>
#include <memory>

#include "core/coroutines.h"
#include "core/deadline_or_cancel.h"
#include "platform/echo.h"
#include "platform/ping.h"

namespace qf::platform {

namespace asio = boost::asio;
using Strand = asio::strand<asio::any_io_executor>;
using Icmp = asio::generic::datagram_protocol;

namespace {

constexpr std::uint8_t kEchoRequest = 8, kEchoReply = 0;
constexpr std::uint16_t kSequence = 1;

// One echo exchange on its own socket. The kernel gives every ICMP socket its own identifier and
// hands it only the replies that carry it, so 64 of these run side by side without sorting replies.
struct Echo {
  explicit Echo(Strand s) : socket(s), timer(s) {}
  Icmp::socket socket;
  asio::steady_timer timer;
  bool over = false;  // the wait ran out or the caller cancelled

  void end() {
    over = true;
    boost::system::error_code ignored;
    socket.cancel(ignored);
  }
};

Icmp::endpoint endpointOf(const std::array<std::uint8_t, 4>& v4) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  std::memcpy(&sa.sin_addr, v4.data(), 4);
  return Icmp::endpoint(&sa, sizeof sa, IPPROTO_ICMP);
}

bool isOurReply(const std::uint8_t* p, std::size_t n) {
  return n >= 8 && p[0] == kEchoReply && p[1] == 0 && ((p[6] << 8) | p[7]) == kSequence;
}

// The request and its reply on an open socket.
asio::awaitable<Status> exchange(std::shared_ptr<Echo> echo, CancelPtr cancel,
                                 std::array<std::uint8_t, 4> target) {
  if (cancel && cancel->cancelled()) co_return Error{"cancelled"};
  DeadlineOrCancel ends(echo->timer, cancel, [echo] { echo->end(); });
  const std::uint8_t request[16] = {
      kEchoRequest, 0,   0,   0,   0,   0,  kSequence >> 8, kSequence & 0xff, 'q', 'u',
      'i',          'l', 'l', 'f', 'e', 'n'};  // checksum and id: the kernel's
  auto to = endpointOf(target);
  auto [sendEc, sent] = co_await echo->socket.async_send_to(asio::buffer(request), to, errorAsValue);
  if (sendEc) co_return Error{"icmp send: " + sendEc.message()};

  ends.endAfter(kPingWait);
  std::uint8_t reply[1500];
  Icmp::endpoint from;
  while (!echo->over) {
    auto [recvEc, n] = co_await echo->socket.async_receive_from(asio::buffer(reply), from, errorAsValue);
    if (recvEc) break;
    if (from.size() >= sizeof(sockaddr_in) &&
        std::memcmp(&reinterpret_cast<const sockaddr_in*>(from.data())->sin_addr, target.data(), 4) == 0 &&
        isOurReply(reply, n))
      co_return ok();
  }
  co_return Error{cancel && cancel->cancelled() ? "cancelled" : "no echo reply"};
}

}  // namespace

asio::awaitable<EchoAttempt> echoOnce(CancelPtr cancel, std::array<std::uint8_t, 4> target) {
  auto echo = std::make_shared<Echo>(Strand(co_await asio::this_coro::executor));
  boost::system::error_code ec;
  echo->socket.open(Icmp(AF_INET, IPPROTO_ICMP), ec);
  if (ec) co_return EchoAttempt{false, Error{"icmp socket: " + ec.message()}};
  // Awaited in a statement of its own, not in the braced initialiser: GCC 12 work-around
  // (core/coroutines.h).
  auto status = co_await exchange(echo, std::move(cancel), target);
  co_return EchoAttempt{true, std::move(status)};
}

std::vector<std::string> pingArguments(const std::string& ip) {
  return {"-n", "-c", "1", "-W", "0.35", ip};
}

PingMethod choosePingMethod() {
  // An unprivileged ICMP socket exists only where net.ipv4.ping_group_range admits our group; it
  // sweeps a /24 faster than 254 process starts, so it is preferred whenever it opens.
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return PingMethod::SystemCommand;
  ::close(fd);
  return PingMethod::EchoSocket;
}

}  // namespace qf::platform
