// The status reply lists the interfaces on every request, so the listing asks the kernel's routing
// socket directly: one dump of the addresses, then the name and flags of each link that has one, then
// the IPv4 routes, for the links the default route leaves through and its priority.
// getifaddrs gives the same answer for about one and a half times the cost: it also dumps every link
// with all its statistics, in more system calls, and system calls are most of what a listing costs.
//
// IPv6 addresses cannot be left out: Linux lets an IPv4-mapped address (::ffff:a.b.c.d) be assigned to
// an interface, and such an address counts as the IPv4 address it holds.
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/interfaces.h"
#include "platform/prefix_mask.h"
#include "platform/posix/unique_fd.h"

namespace qf::platform {

namespace {

Error systemError(const char* what) {
  return Error{std::string(what) + ": " + std::strerror(errno)};
}

struct Link {
  int index = 0;
  std::string name;
  unsigned flags = 0;
};

struct Address {
  int index = 0;
  std::string label;  // IPv4 only: the interface name, or "name:alias"
  std::vector<std::uint8_t> ip;
  int prefix = 0;
};

// Calls fn(type, payload) for each attribute after the message's fixed header.
template <typename Fn>
void forEachAttribute(const nlmsghdr& h, std::size_t headerSize, Fn&& fn) {
  if (h.nlmsg_len < NLMSG_LENGTH(headerSize)) return;
  auto* rta = reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(NLMSG_DATA(&h)) +
                                              NLMSG_ALIGN(headerSize));
  int len = int(h.nlmsg_len - NLMSG_LENGTH(headerSize));
  for (; RTA_OK(rta, len); rta = RTA_NEXT(rta, len))
    fn(rta->rta_type, std::string_view(static_cast<const char*>(RTA_DATA(rta)), RTA_PAYLOAD(rta)));
}

// The fixed part of a message of the kind asked for; null for a message of another kind or one too short
// to hold it.
template <typename Body>
const Body* bodyOf(const nlmsghdr& h, std::uint16_t type) {
  if (h.nlmsg_type != type || h.nlmsg_len < NLMSG_LENGTH(sizeof(Body))) return nullptr;
  return static_cast<const Body*>(NLMSG_DATA(&h));
}

// Fills in the netlink header of a dump request: the header, then the kind's fixed part, then any
// attributes, all in one struct. The sequence number tells this dump's answer from a late one.
template <typename Request>
void askForDump(Request& request, std::uint16_t type, std::uint32_t sequence) {
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = type;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = sequence;
}

std::string cString(std::string_view payload) {
  return std::string(payload.substr(0, payload.find('\0')));
}

// Sends one dump request and hands every message of the answer to `fn`. A dump comes in chunks no
// larger than the buffer they are read into, and the kernel makes the next chunk as soon as the
// previous one is read, so one recvmmsg collects several chunks in a single call. The buffers stay
// below the size from which malloc maps memory afresh on every call.
template <typename Request, typename Fn>
Status dump(int fd, const Request& request, Fn&& fn) {
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) <
      0)
    return systemError("netlink sendto");
  constexpr std::size_t kChunks = 4, kChunkSize = 16384;
  auto buffer = std::make_unique_for_overwrite<nlmsghdr[]>(kChunks * kChunkSize / sizeof(nlmsghdr));
  iovec iov[kChunks];
  mmsghdr chunks[kChunks] = {};
  for (std::size_t i = 0; i < kChunks; ++i) {
    iov[i] = {reinterpret_cast<char*>(buffer.get()) + i * kChunkSize, kChunkSize};
    chunks[i].msg_hdr.msg_iov = &iov[i];
    chunks[i].msg_hdr.msg_iovlen = 1;
  }
  for (;;) {
    int n = ::recvmmsg(fd, chunks, kChunks, MSG_WAITFORONE, nullptr);
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError("netlink recvmmsg");
    }
    for (int i = 0; i < n; ++i) {
      if (chunks[i].msg_hdr.msg_flags & MSG_TRUNC) return Error{"netlink: dump chunk truncated"};
      int len = int(chunks[i].msg_len);
      for (auto* h = static_cast<const nlmsghdr*>(iov[i].iov_base); NLMSG_OK(h, len);
           h = NLMSG_NEXT(h, len)) {
        if (h->nlmsg_seq != request.header.nlmsg_seq) continue;
        if (h->nlmsg_type == NLMSG_DONE) return ok();
        if (h->nlmsg_type == NLMSG_ERROR) {
          const auto* e = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
          return Error{std::string("netlink dump: ") + std::strerror(-e->error)};
        }
        fn(*h);
      }
    }
  }
}

// A dump of one family's objects whose request carries nothing but the kind's fixed part.
template <typename Body, typename Fn>
Status dumpFamily(int fd, std::uint16_t type, std::uint32_t sequence, unsigned char Body::*family,
                  unsigned char value, Fn&& fn) {
  struct {
    nlmsghdr header;
    Body body;
  } request{};
  askForDump(request, type, sequence);
  request.body.*family = value;
  return dump(fd, request, std::forward<Fn>(fn));
}

// The name and flags of the link with this index, through ioctls that read them without the kernel's
// routing lock; nothing when the link went away after the address dump.
std::optional<Link> linkOf(int fd, int index) {
  ifreq request{};
  request.ifr_ifindex = index;
  if (::ioctl(fd, SIOCGIFNAME, &request) != 0) return std::nullopt;
  Link link{index, std::string(request.ifr_name, ::strnlen(request.ifr_name, IFNAMSIZ)), 0};
  if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) return std::nullopt;
  link.flags = static_cast<unsigned short>(request.ifr_flags);
  return link;
}

Result<std::vector<Address>> dumpAddresses(int fd) {
  std::vector<Address> addresses;
  auto status = dumpFamily(fd, RTM_GETADDR, 1, &ifaddrmsg::ifa_family, AF_UNSPEC, [&](const nlmsghdr& h) {
    const auto* info = bodyOf<ifaddrmsg>(h, RTM_NEWADDR);
    if (!info) return;
    std::size_t size = info->ifa_family == AF_INET ? 4 : info->ifa_family == AF_INET6 ? 16 : 0;
    if (size == 0) return;  // another family's address, which no caller reads
    Address a{int(info->ifa_index), {}, {}, info->ifa_prefixlen};
    std::string_view address, local;
    forEachAttribute(h, sizeof(ifaddrmsg), [&](unsigned type, std::string_view payload) {
      if (type == IFA_ADDRESS) address = payload;
      if (type == IFA_LOCAL) local = payload;
      if (type == IFA_LABEL) a.label = cString(payload);
    });
    // On a point-to-point link IFA_ADDRESS is the peer's and IFA_LOCAL this side's.
    std::string_view own = local.empty() ? address : local;
    if (own.size() != size) return;
    a.ip.assign(own.begin(), own.end());
    addresses.push_back(std::move(a));
  });
  if (!status.ok()) return status.error();
  return addresses;
}

// Every link in the kernel's order, with its statistics left out where the kernel knows how.
Result<std::vector<Link>> dumpLinks(int fd) {
  struct {
    nlmsghdr header;
    ifinfomsg body;
    rtattr maskAttr;
    std::uint32_t mask;
  } request{};
  askForDump(request, RTM_GETLINK, 2);
  request.body.ifi_family = AF_UNSPEC;
  request.maskAttr.rta_len = RTA_LENGTH(sizeof request.mask);
  request.maskAttr.rta_type = IFLA_EXT_MASK;
  request.mask = RTEXT_FILTER_SKIP_STATS;
  std::vector<Link> links;
  auto status = dump(fd, request, [&](const nlmsghdr& h) {
    const auto* info = bodyOf<ifinfomsg>(h, RTM_NEWLINK);
    if (!info) return;
    Link link{info->ifi_index, {}, info->ifi_flags};
    forEachAttribute(h, sizeof(ifinfomsg), [&](unsigned type, std::string_view payload) {
      if (type == IFLA_IFNAME) link.name = cString(payload);
    });
    links.push_back(std::move(link));
  });
  if (!status.ok()) return status.error();
  return links;
}

// The links that carry these addresses, in the kernel's order (by index). Two ioctls a link cost less
// than a dump of every link for up to about three links; past that the dump costs less.
Result<std::vector<Link>> linksOf(int fd, const std::vector<Address>& addresses) {
  constexpr std::size_t kMostLinksByIoctl = 3;
  std::vector<int> indexes;
  for (const auto& a : addresses) indexes.push_back(a.index);
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  std::vector<Link> links;
  if (indexes.size() > kMostLinksByIoctl) {
    auto all = dumpLinks(fd);
    if (!all) return all.error();
    for (auto& link : *all)
      if (std::binary_search(indexes.begin(), indexes.end(), link.index)) links.push_back(std::move(link));
    return links;
  }
  for (int index : indexes)
    if (auto link = linkOf(fd, index)) links.push_back(std::move(*link));
  return links;
}

struct DefaultRoute {
  int link = 0;
  std::uint32_t priority = 0;  // the route's metric; the kernel's default when the route has none
};

// The links that an IPv4 default route of the main table leaves through, each path of a multipath
// route included, with the route's priority. Only the main table counts: it is where the system's own
// way out lives, and a rule for some marked traffic (a VPN's table of its own) does not make a link the
// computer's network.
Result<std::vector<DefaultRoute>> defaultRoutes(int fd) {
  std::vector<DefaultRoute> routes;
  auto status = dumpFamily(fd, RTM_GETROUTE, 3, &rtmsg::rtm_family, AF_INET, [&](const nlmsghdr& h) {
    const auto* route = bodyOf<rtmsg>(h, RTM_NEWROUTE);
    if (!route || route->rtm_family != AF_INET || route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST)
      return;
    std::uint32_t table = route->rtm_table;
    std::uint32_t priority = 0;
    std::vector<int> through;
    forEachAttribute(h, sizeof(rtmsg), [&](unsigned type, std::string_view payload) {
      if (type == RTA_TABLE && payload.size() == sizeof table)
        std::memcpy(&table, payload.data(), sizeof table);
      if (type == RTA_PRIORITY && payload.size() == sizeof priority)
        std::memcpy(&priority, payload.data(), sizeof priority);
      if (type == RTA_OIF && payload.size() == sizeof(int)) {
        int index = 0;
        std::memcpy(&index, payload.data(), sizeof index);
        through.push_back(index);
      }
      if (type == RTA_MULTIPATH) {
        // One rtnexthop a path, each followed by its own attributes within its length.
        while (payload.size() >= sizeof(rtnexthop)) {
          rtnexthop hop;
          std::memcpy(&hop, payload.data(), sizeof hop);
          if (hop.rtnh_len < sizeof hop || hop.rtnh_len > payload.size()) break;
          through.push_back(hop.rtnh_ifindex);
          payload.remove_prefix(std::min<std::size_t>(RTNH_ALIGN(hop.rtnh_len), payload.size()));
        }
      }
    });
    if (table != RT_TABLE_MAIN) return;
    for (int link : through) routes.push_back({link, priority});
  });
  if (!status.ok()) return status.error();
  return routes;
}

// The cheapest default route's priority through this link; none when no default route leaves by it.
std::optional<std::uint32_t> cheapestThrough(const std::vector<DefaultRoute>& routes, int link) {
  std::optional<std::uint32_t> best;
  for (const auto& r : routes)
    if (r.link == link && (!best || r.priority < *best)) best = r.priority;
  return best;
}

// An IPv4 address is named by its label ("eth0:1" for an alias); the interface is the name before the
// colon, which a Linux interface name can never contain.
std::string linkName(const std::string& label) {
  return label.substr(0, label.find(':'));
}

// Switched on is not enough: a link without carrier (an unplugged cable keeping its static address)
// reaches nobody. IFF_RUNNING is the kernel's operational state, up or not reported by the driver, and
// both the link dump and SIOCGIFFLAGS carry it.
bool operational(unsigned flags) {
  return (flags & IFF_UP) && (flags & IFF_RUNNING);
}

}  // namespace

Result<std::vector<NetInterface>> listInterfaces() {
  UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (fd.get() < 0) return systemError("netlink socket");
  auto addresses = dumpAddresses(fd.get());
  if (!addresses) return addresses.error();

  auto links = linksOf(fd.get(), *addresses);
  if (!links) return links.error();
  // Without the routes the networks are still there, only in the order of their kinds and names.
  auto defaults = defaultRoutes(fd.get());

  std::vector<NetInterface> out;
  auto byName = [&](const std::string& name) -> NetInterface* {
    for (auto& itf : out)
      if (itf.name == name) return &itf;
    return nullptr;
  };
  auto add = [&](const std::string& name, const Link& link) {
    NetInterface& itf = out.emplace_back();
    itf.name = name;
    itf.up = operational(link.flags);
    itf.loopback = (link.flags & IFF_LOOPBACK) != 0;
    itf.broadcast = (link.flags & IFF_BROADCAST) && !(link.flags & IFF_POINTOPOINT);
    if (defaults) itf.defaultRouteMetric = cheapestThrough(*defaults, link.index);
    return &itf;
  };
  for (const auto& link : *links)
    if (!byName(link.name)) add(link.name, link);
  for (const auto& a : *addresses) {
    const Link* link = nullptr;
    for (const auto& l : *links)
      if (l.index == a.index) link = &l;
    if (!link) continue;  // gone since the dump: the next call lists what is there then
    std::string name = a.label.empty() ? link->name : linkName(a.label);
    NetInterface* itf = byName(name);
    if (!itf) itf = add(name, *link);
    itf->addresses.push_back({InterfaceAddress::Kind::Network, a.ip, maskOf(a.prefix, a.ip.size())});
  }
  return out;
}

}  // namespace qf::platform
