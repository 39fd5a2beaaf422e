#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <pwd.h>

#include <cstring>
#include <string>

#include "platform/loopback_reach.h"
#include "platform/peer_account.h"
#include "platform/posix/unique_fd.h"

namespace qf::platform {

namespace {

using boost::asio::ip::tcp;

struct DiagRequest {
  nlmsghdr header;
  inet_diag_req_v2 body;
};

void putAddress(__be32 (&out)[4], const boost::asio::ip::address& a) {
  if (a.is_v4()) {
    auto bytes = a.to_v4().to_bytes();
    std::memcpy(out, bytes.data(), bytes.size());
  } else {
    auto bytes = a.to_v6().to_bytes();
    std::memcpy(out, bytes.data(), bytes.size());
  }
}

// The exact lookup (no dump flag) of the socket whose own end is the client's and whose far end is the
// agent's: the kernel answers it at once, in the sending call, with that socket alone or an error.
DiagRequest requestFor(const tcp::endpoint& agentEnd, const tcp::endpoint& clientEnd) {
  DiagRequest r{};
  r.header.nlmsg_len = sizeof r;
  r.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  r.header.nlmsg_flags = NLM_F_REQUEST;
  r.body.sdiag_family = clientEnd.address().is_v4() ? AF_INET : AF_INET6;
  r.body.sdiag_protocol = IPPROTO_TCP;
  r.body.idiag_states = ~0u;
  r.body.id.idiag_sport = htons(clientEnd.port());
  r.body.id.idiag_dport = htons(agentEnd.port());
  putAddress(r.body.id.idiag_src, clientEnd.address());
  putAddress(r.body.id.idiag_dst, agentEnd.address());
  r.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  r.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  return r;
}

// The kernel tells the user of a TCP socket, never its process (that would take reading every other
// user's /proc/<pid>/fd, which the system denies), so the log names the account.
std::string accountName(uid_t uid) {
  std::string name = "uid " + std::to_string(uid);
  passwd entry{};
  passwd* found = nullptr;
  char buffer[1024];
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
    name += std::string(" (") + found->pw_name + ")";
  return name;
}

SocketOwner ownerOf(const inet_diag_msg& m) {
  // A socket its process has closed (orphaned, or in TIME_WAIT, where the kernel reports uid 0) has no
  // inode: the uid it reports then names nobody.
  if (m.idiag_inode == 0) return {};
  if (m.idiag_uid == ::geteuid() || m.idiag_uid == 0) return {PeerAccount::own, {}};
  return {PeerAccount::other, accountName(m.idiag_uid)};
}

SocketOwner judge(const inet_diag_msg& m, const tcp::endpoint& clientEnd) {
  if (ntohs(m.id.idiag_sport) != clientEnd.port() || m.idiag_state == TCP_LISTEN) return {};
  return ownerOf(m);
}

boost::asio::ip::address addressOf(const inet_diag_msg& m) {
  if (m.idiag_family == AF_INET) {
    boost::asio::ip::address_v4::bytes_type bytes;
    std::memcpy(bytes.data(), m.id.idiag_src, bytes.size());
    return boost::asio::ip::address_v4(bytes);
  }
  boost::asio::ip::address_v6::bytes_type bytes;
  std::memcpy(bytes.data(), m.id.idiag_src, bytes.size());
  return boost::asio::ip::address_v6(bytes);
}

bool send(const UniqueFd& fd, const DiagRequest& request) {
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  return ::sendto(fd.get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
                  sizeof kernel) == ssize_t(sizeof request);
}

// The owners of the listening TCP sockets of one family on `port` that a browser reaches. The kernel
// queues a dump's first part in the sending call and each next part while the previous one is read,
// so nothing is ever waited for: an empty queue ends the listing.
void addListeners(int family, unsigned short port, bool ipv6Loopback, std::vector<SocketOwner>& out) {
  UniqueFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (fd.get() < 0) return;
  DiagRequest request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.body.sdiag_family = std::uint8_t(family);
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = 1u << TCP_LISTEN;
  if (!send(fd, request)) return;
  alignas(nlmsghdr) char reply[16384];
  for (;;) {
    ssize_t n = ::recv(fd.get(), reply, sizeof reply, MSG_DONTWAIT);
    if (n <= 0) return;
    auto* h = reinterpret_cast<nlmsghdr*>(reply);
    for (std::size_t left = std::size_t(n); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) return;
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        continue;
      const auto& m = *static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
      if (ntohs(m.id.idiag_sport) == port && browserReaches(addressOf(m), ipv6Loopback))
        out.push_back(ownerOf(m));
    }
  }
}

}  // namespace

SocketOwner peerOwner(const tcp::endpoint& local, const tcp::endpoint& remote) {
  UniqueFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (fd.get() < 0 || !send(fd, requestFor(local, remote))) return {};
  alignas(nlmsghdr) char reply[8192];
  // The answer is queued before sendto returns; never wait for one that is not there.
  ssize_t n = ::recv(fd.get(), reply, sizeof reply, MSG_DONTWAIT);
  if (n <= 0) return {};
  auto* h = reinterpret_cast<nlmsghdr*>(reply);
  std::size_t left = std::size_t(n);
  for (; NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
    if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg)))
      return judge(*static_cast<const inet_diag_msg*>(NLMSG_DATA(h)), remote);
    if (h->nlmsg_type == NLMSG_ERROR || h->nlmsg_type == NLMSG_DONE) break;
  }
  return {};
}

std::vector<SocketOwner> loopbackListeners(unsigned short port, bool ipv6Loopback) {
  std::vector<SocketOwner> owners;
  addListeners(AF_INET, port, ipv6Loopback, owners);
  addListeners(AF_INET6, port, ipv6Loopback, owners);
  return owners;
}

// The kernel knows the owner of every socket a process still holds, so an unknown owner means the client
// has closed its end already (it cannot read a reply) or left only a TIME_WAIT entry. What it may have
// sent is not run: a request left behind by an account nobody can name gets nothing.
bool unknownPeerAdmitted() {
  return false;
}

bool peerAccountsChecked() {
  return ::geteuid() != 0;
}

}  // namespace qf::platform
