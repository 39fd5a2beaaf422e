#!/usr/bin/env bash
# Lays out a network namespace of its own, with no route out, and runs the listing tests inside it.
# Usage: interfaces_netns.sh path/to/interfaces_netns_tests   (needs root for ip netns; skips otherwise)
set -uo pipefail
bin=$(readlink -f "$1")
source "$(dirname "$0")/../support/namespaces.sh"
ns_private qf-ifaces-$$ "the interface test"
set -e
n() { ip -n "$ns" "$@"; }
# No automatic IPv6 link-local addresses: they would appear while a link's carrier comes up.
ip netns exec "$ns" sysctl -qw net.ipv6.conf.default.addr_gen_mode=1
# qa0 (up, with carrier: its peer qp0 is up): a /26, an alias with a label, an IPv6 address and an
# IPv4-mapped one. qe0 (up, but no carrier: its peer qb0 is down, as an unplugged cable) and qb0 (down):
# private addresses that must not count. qc0 (up, with carrier): an IPv4-mapped address only, on a link
# made first, so that its place among the links differs from its place among the addresses (the kernel
# lists every IPv4 address before the IPv6 ones).
n link add qc0 type veth peer name qd0
n link add qa0 type veth peer name qp0
n link add qe0 type veth peer name qb0
n addr add 192.168.50.10/26 dev qa0
n addr add 10.9.8.7/24 label qa0:1 dev qa0
n addr add fd00:9::1/64 dev qa0
n addr add ::ffff:172.16.5.5/120 dev qa0
n addr add 192.168.60.1/24 dev qe0
for link in qa0 qp0 qc0 qd0 qe0; do n link set "$link" up; done
# The operational state follows the carrier a moment later: wait until every link shows it.
settled() {
  local links
  links=$(n -o link show) &&
    grep -q "qa0@qp0: .* state UP " <<<"$links" &&
    grep -q "qc0@qd0: .* state UP " <<<"$links" &&
    grep -q "qe0@qb0: .* state LOWERLAYERDOWN " <<<"$links"
}
for _ in $(seq 100); do settled && break; sleep 0.05; done
settled || { echo "the links did not reach their operational states"; n link show; exit 1; }
set +e
# With addresses on three links the listing reads them link by link; with more it dumps them all.
QF_IFACES_NETNS=1 QF_DEFAULT_ROUTE= ip netns exec "$ns" "$bin" \
  --gtest_filter='*SameAsGetifaddrs*:*DefaultRoute*' || exit 1
n addr add 10.20.30.40/24 dev qb0 || exit 1
n addr add ::ffff:192.168.77.1/104 dev qc0 || exit 1
# qt0: a tun, point-to-point, down for want of a client (its carrier).
n tuntap add dev qt0 mode tun || exit 1
n addr add 10.8.0.6/32 dev qt0 || exit 1
n link set qt0 up || exit 1
# The main table's default route leaves through qc0, which sorts after qa0. Routes that are not it go
# through qa0: a default route of another table, IPv6's default route, and half of the address space.
n route add default dev qc0 || exit 1
n route add default dev qa0 table 100 || exit 1
n -6 route add default dev qa0 || exit 1
n route add 0.0.0.0/1 dev qa0 || exit 1
QF_IFACES_NETNS=1 QF_DEFAULT_ROUTE=qc0:0 QF_FIRST_NETWORK=qc0 ip netns exec "$ns" "$bin" || exit 1
# Two broadcast links with default routes: the cheaper one's networks first, though qa0 sorts first;
# a link with two default routes counts with the cheaper.
n route del default dev qc0 || exit 1
n route add default dev qa0 metric 100 || exit 1
n route add default dev qc0 metric 60 || exit 1
n route add default dev qc0 metric 40 || exit 1
QF_IFACES_NETNS=1 QF_DEFAULT_ROUTE="qa0:100 qc0:40" QF_FIRST_NETWORK=qc0 ip netns exec "$ns" "$bin" \
  --gtest_filter='*DefaultRoute*:*PrivateNetworks*' || exit 1
n route del default dev qc0 metric 40 || exit 1
n route del default dev qc0 metric 60 || exit 1
# A default route over two paths counts for both, with the route's priority.
n route replace default metric 7 nexthop dev qa0 nexthop dev qc0 || exit 1
QF_IFACES_NETNS=1 QF_DEFAULT_ROUTE="qa0:7 qc0:7" ip netns exec "$ns" "$bin" --gtest_filter='*DefaultRoute*'
