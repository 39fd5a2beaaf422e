#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/peer_account.h"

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

PeerAccount judge(const inet_diag_msg& m, const tcp::endpoint& clientEnd) {
  if (ntohs(m.id.idiag_sport) != clientEnd.port() || m.idiag_state == TCP_LISTEN) return PeerAccount::unknown;
  // A socket its process has closed (orphaned, or in TIME_WAIT, where the kernel reports uid 0) has no
  // inode: the uid it reports then names nobody.
  if (m.idiag_inode == 0) return PeerAccount::unknown;
  return m.idiag_uid == ::geteuid() || m.idiag_uid == 0 ? PeerAccount::own : PeerAccount::other;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

PeerAccount peerAccount(const tcp::endpoint& local, const tcp::endpoint& remote) {
  Fd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (fd.get() < 0) return PeerAccount::unknown;
  DiagRequest request = requestFor(local, remote);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd.get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) <
      0)
    return PeerAccount::unknown;
  alignas(nlmsghdr) char reply[8192];
  // The answer is queued before sendto returns; never wait for one that is not there.
  ssize_t n = ::recv(fd.get(), reply, sizeof reply, MSG_DONTWAIT);
  if (n <= 0) return PeerAccount::unknown;
  auto* h = reinterpret_cast<nlmsghdr*>(reply);
  std::size_t left = std::size_t(n);
  for (; NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
    if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg)))
      return judge(*static_cast<const inet_diag_msg*>(NLMSG_DATA(h)), remote);
    if (h->nlmsg_type == NLMSG_ERROR || h->nlmsg_type == NLMSG_DONE) break;
  }
  return PeerAccount::unknown;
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
