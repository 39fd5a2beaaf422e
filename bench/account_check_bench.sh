#!/usr/bin/env bash
# What the account check costs: one lookup alone, then GET /api/status with a new connection per request
# (wrk, "Connection: close"), the agent run as root (no check: every local client is admitted) and as
# uid 1234 called by uid 1234 (one lookup per connection). An older agent binary given as a third
# argument is run as uid 1234 as well, for a before-and-after figure. Inside a network namespace of its
# own with only loopback. Prints figures; asserts nothing.
# Usage (as root): account_check_bench.sh AGENT PEER_ACCOUNT_BENCH [OLDER_AGENT]   BENCH_SECONDS=10 by default
set -euo pipefail
agent_bin=$(readlink -f "$1")
lookup_bin=$(readlink -f "$2")
older=${3:+$(readlink -f "$3")}
secs=${BENCH_SECONDS:-10}
command -v wrk >/dev/null || { echo "missing wrk (scripts/install-deps.sh)"; exit 1; }
source "$(dirname "$0")/../tests/support/namespaces.sh"
ns_private qf-account-bench-$$ "the account check benchmark (and other uids)"
chmod 755 "$tmp"
as() { local uid=$1; shift; in_ns setpriv --reuid="$uid" --regid="$uid" --clear-groups "$@"; }

echo "== one lookup (peer_account_bench as uid 1234, machine load: $(cut -d' ' -f1-3 /proc/loadavg))"
cp "$lookup_bin" "$tmp/lookup"
as 1234 "$tmp/lookup" | sed 's/^/   /'

# run LABEL UID BINARY: the agent as UID with a home of its own, then wrk as the same UID.
run() {
  local label=$1 uid=$2 bin=$3 pid
  rm -rf "$tmp/home" && mkdir -p "$tmp/home" && chown "$uid:$uid" "$tmp/home"
  cp "$bin" "$tmp/agent-$uid"
  # Started by ip netns exec itself (not through a shell function), so $! is the agent.
  ip netns exec "$ns" setpriv --reuid="$uid" --regid="$uid" --clear-groups env -i HOME="$tmp/home" "$tmp/agent-$uid" 2>/dev/null &
  pid=$!
  agent_wait 5 "$pid" || true
  as "$uid" wrk -t2 -c8 -d"${secs}s" --latency -H 'Connection: close' http://127.0.0.1:51337/api/status 2>&1 |
    awk -v label="$label" '/Requests\/sec/ {rps = $2} /^ +99%/ {p99 = $2} /Non-2xx/ {bad = $NF}
         END {printf "   %-44s %10s %8s %6s\n", label, rps, p99, (bad ? bad : 0)}'
  kill "$pid"; wait "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do in_ns ss -ltnH | grep -q ':51337 ' || break; sleep 0.05; done
}
echo "== GET /api/status, a new connection per request, 8 at a time, ${secs} s each"
printf '   %-44s %10s %8s %6s\n' agent requests/s p99 non-2xx
[ -n "$older" ] && run "older agent as uid 1234 (no check)" 1234 "$older"
run "this agent as root (no check)" 0 "$agent_bin"
run "this agent as uid 1234 (one lookup per connection)" 1234 "$agent_bin"
