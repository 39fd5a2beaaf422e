#!/usr/bin/env bash
# The real agent holds [::1]:51337 beside 127.0.0.1:51337, so no program of another account can take the
# first address of localhost; the guard's Host rule is the same there. Where the system has no IPv6
# loopback it serves on IPv4 alone, and where another program holds [::1]:51337 it says so and goes on.
# Each case in a network namespace of its own. Usage: ipv6_loopback_test.sh path/to/quillfen-agent
set -uo pipefail
bin=$(readlink -f "$1")
source "$(dirname "$0")/../support/namespaces.sh"
source "$(dirname "$0")/../support/checks.sh"
ns_private qf-ipv6-$$ "the IPv6 loopback test"

listeners() { in_ns ss -ltnH | awk '{print $4}' | sort | tr '\n' ' '; }
stop_agent() { kill "$agent"; wait "$agent" 2>/dev/null; }
start_agent() {
  mkdir -p "$tmp/home"
  ip netns exec "$ns" env -i HOME="$tmp/home" "$bin" 2>"$tmp/agent.err" &
  agent=$!
  agent_wait 10 "$agent"
}
over_v6() { in_ns curl -sg --max-time 3 -o /dev/null -w '%{http_code}' -H "Host: $1" 'http://[::1]:51337/api/status'; }
bind_v6_as_stranger() {
  in_ns setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 -c '
import socket
s = socket.socket(socket.AF_INET6)
s.bind(("::1", 51337))' 2>&1
}

echo "== IPv6 loopback present"
check "the agent starts" start_agent
check "it holds both addresses" test "$(listeners)" = "127.0.0.1:51337 [::1]:51337 "
check "another account cannot take [::1]:51337" has 'Address already in use' "$(bind_v6_as_stranger)"
check "status over [::1] with Host localhost:51337" test "$(over_v6 localhost:51337)" = 200
check "Host [::1]:51337 is refused as before" test "$(over_v6 '[::1]:51337')" = 403
check "two start-up lines" test "$(wc -l <"$tmp/agent.err")" = 2
stop_agent

echo "== another program holds [::1]:51337"
ip netns exec "$ns" setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 -c '
import socket, time
s = socket.socket(socket.AF_INET6); s.bind(("::1", 51337)); s.listen(); time.sleep(60)' &
holder=$!
holding() { has '\[::1\]:51337' "$(listeners)"; }
wait_for 5 holding
check "the agent starts all the same" start_agent
check "and serves on IPv4" has '"ok":true' "$(agent_status)"
check "its third line says why it serves on IPv4 alone" \
  grep -Eq '^[0-9/]{10} [0-9:]{8} listen tcp \[::1\]:51337: .*in use; serving on 127\.0\.0\.1:51337 alone$' "$tmp/agent.err"
stop_agent
kill "$holder"; wait "$holder" 2>/dev/null

echo "== IPv6 turned off"
in_ns sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.lo.disable_ipv6=1
check "the agent starts" start_agent
check "it holds 127.0.0.1:51337 alone" test "$(listeners)" = "127.0.0.1:51337 "
check "two start-up lines, no complaint" test "$(wc -l <"$tmp/agent.err")" = 2
stop_agent
finish
