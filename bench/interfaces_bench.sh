#!/usr/bin/env bash
# Runs bench/interfaces_bench.cpp twice inside a network namespace of its own: with loopback only (as
# the status bench sees it) and with four more interfaces carrying IPv4, alias and IPv6 addresses.
# Usage (as root): bench/interfaces_bench.sh path/to/interfaces_bench
set -euo pipefail
bin=$(readlink -f "$1")
source "$(dirname "$0")/../tests/support/namespaces.sh"
ns_private qf-ifbench-$$ "the interface listing benchmark"
echo "== loopback only"
ip netns exec "$ns" "$bin"
for i in 0 1; do
  ip -n "$ns" link add "va$i" type veth peer name "vb$i"
  ip -n "$ns" addr add "10.77.$i.2/24" dev "va$i"
  ip -n "$ns" addr add "10.78.$i.2/26" label "va$i:1" dev "va$i"
  ip -n "$ns" addr add "fd77::$i:2/64" dev "va$i"
  ip -n "$ns" link set "va$i" up
  ip -n "$ns" link set "vb$i" up
done
echo "== loopback and four veth interfaces"
ip netns exec "$ns" "$bin"
