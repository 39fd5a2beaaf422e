#!/usr/bin/env bash
# Start-up of the real binary, end to end, inside a network namespace of its own (so 127.0.0.1:51337
# is free and private, and nothing can leave it): the two start-up lines, the data folder, the status
# reply, networks that come up while it runs, the fatal line when the port is taken, and the error
# when no configuration folder can be found. Only loopback HTTP is sent; no scan is ever asked for.
# Usage: startup_test.sh path/to/quillfen-agent   (needs root for ip netns; skips otherwise)
set -uo pipefail
bin=$(readlink -f "$1")
source "$(dirname "$0")/../support/namespaces.sh"
source "$(dirname "$0")/../support/checks.sh"
ns_private qf-startup-$$ "the start-up test"
pids=()
before_teardown() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
}

prefix='[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} '
line1="${prefix}Quillfen Network Agent 1\.0\.0 listening on http://127\.0\.0\.1:51337"

# Starts the agent in the namespace with only the given environment; its standard error goes to $1.
start_agent() {
  local err=$1; shift
  ip netns exec "$ns" env -i "$@" "$bin" 2>"$err" &
  pids+=($!)
  agent=$!
}

wait_until_serving() { agent_wait 10 "$agent"; }

# Compares the status reply with the expected networks (a JSON list); entries of one interface may
# come in any order among themselves, so the lists are compared as sorted lists.
check_status() {
  local body=$1 networks=$2 what=$3
  python3 - "$body" "$networks" <<'PY' && pass "$what" || fail "$what: $body"
import json, re, sys
body, want = sys.argv[1], json.loads(sys.argv[2])
got = json.loads(body)
fixed = {"name": "Quillfen Network Agent", "ok": True, "platform": "linux/amd64",
         "privacy": "local-only", "version": "1.0.0"}
assert list(got) == sorted(got) == ["name", "networks", "ok", "platform", "privacy",
                                    "vendorDbEntries", "vendorDbUpdated", "version"], list(got)
assert all(got[k] == v for k, v in fixed.items()), got
assert isinstance(got["vendorDbEntries"], int) and isinstance(got["vendorDbUpdated"], str)
key = lambda n: json.dumps(n, sort_keys=True)
assert sorted(got["networks"], key=key) == sorted(want, key=key), got["networks"]
assert [n["name"] for n in got["networks"]] == sorted(n["name"] for n in got["networks"])
assert all(list(n) == ["name", "ip", "cidr", "scanCidr"] for n in got["networks"])
PY
}

# 1. First start with only HOME set.
home=$tmp/home
mkdir -p "$home"
start_agent "$tmp/first.err" HOME="$home"
started=$agent
if wait_until_serving; then pass "agent serves on 127.0.0.1:51337"; else fail "agent did not start"; cat "$tmp/first.err"; exit 1; fi

data=$home/.config/Quillfen/NetworkAgent
if grep -Eq "^${line1}\$" <(sed -n 1p "$tmp/first.err") &&
   grep -Eq "^${prefix}Local data: ${data//./\\.}\$" <(sed -n 2p "$tmp/first.err") &&
   [ "$(wc -l <"$tmp/first.err")" = 2 ]; then
  pass "two start-up lines"
else
  fail "start-up lines:"; cat "$tmp/first.err"
fi
[ "$(stat -c %a "$data")" = 700 ] && [ "$(stat -c %a "$home/.config/Quillfen")" = 700 ] &&
  pass "data folder created 0700" || fail "data folder mode $(stat -c %a "$data" 2>&1)"

headers=$(in_ns curl -s -D - -o /dev/null --max-time 5 http://127.0.0.1:51337/api/status | tr -d '\r')
grep -q '^HTTP/1.1 200 OK$' <<<"$headers" && grep -qi '^Content-Type: application/json; charset=utf-8$' <<<"$headers" &&
  pass "status answers 200 JSON" || fail "status headers: $headers"
body=$(agent_status)
check_status "$body" '[]' "status with only loopback: no networks"
[ "$(agent_status | tail -c 1 | od -An -tx1 | tr -d ' ')" = 0a ] &&
  pass "reply ends with a line end" || fail "no line end after the reply"

# 2. Networks that come up while the agent runs are listed on the next call. Veth pairs keep both
# ends inside the namespace; a down interface, one that is up without a carrier (its peer is down, as
# an unplugged cable), a link-local address and a range listed already add nothing.
in_ns ip link add qfa0 type veth peer name qfb0
in_ns ip link add qfc0 type veth peer name qfd0
in_ns ip link add qfe0 type veth peer name qff0
in_ns ip addr add 10.1.2.3/8 dev qfa0
in_ns ip addr add 172.16.4.4/16 dev qfa0 label qfa0:1
in_ns ip addr add 169.254.7.7/16 dev qfa0
in_ns ip addr add 192.168.77.130/26 dev qfb0
in_ns ip addr add 192.168.77.131/26 dev qfd0
in_ns ip addr add 192.168.9.9/24 dev qfc0
in_ns ip addr add 192.168.40.4/24 dev qfe0
in_ns ip addr add 192.168.41.4/24 dev qff0
for link in qfa0 qfb0 qfc0 qfd0 qfe0; do in_ns ip link set "$link" up; done
# The operational state follows the carrier a moment later.
for _ in $(seq 1 100); do
  links=$(in_ns ip -o link show)
  [ "$(grep -c ' state UP ' <<<"$links")" = 4 ] &&
    grep -q 'qfe0@qff0: .* state LOWERLAYERDOWN ' <<<"$links" && break
  sleep 0.05
done
check_status "$(agent_status)" '[
  {"name":"qfa0","ip":"10.1.2.3","cidr":"10.1.2.3/8","scanCidr":"10.1.2.0/24"},
  {"name":"qfa0","ip":"172.16.4.4","cidr":"172.16.4.4/16","scanCidr":"172.16.4.0/24"},
  {"name":"qfb0","ip":"192.168.77.130","cidr":"192.168.77.130/26","scanCidr":"192.168.77.128/26"},
  {"name":"qfc0","ip":"192.168.9.9","cidr":"192.168.9.9/24","scanCidr":"192.168.9.0/24"}]' \
  "networks listed afresh: alias under its interface; down, unplugged and duplicate ranges left out"

# 3. The port is taken: both start-up lines, then the fatal line, exit status 1.
chmod 0750 "$data"
timeout 20 ip netns exec "$ns" env -i HOME="$home" "$bin" 2>"$tmp/second.err"
rc=$?
if [ "$rc" = 1 ] && [ "$(wc -l <"$tmp/second.err")" = 3 ] &&
   grep -Eq "^${line1}\$" <(sed -n 1p "$tmp/second.err") &&
   grep -Eq "^${prefix}Local data: " <(sed -n 2p "$tmp/second.err") &&
   grep -Eq "^${prefix}listen tcp 127\.0\.0\.1:51337: .*(in use|Address already)" <(sed -n 3p "$tmp/second.err"); then
  pass "port taken: two lines, fatal line, exit 1"
else
  fail "port taken: exit $rc"; cat "$tmp/second.err"
fi
[ "$(stat -c %a "$data")" = 750 ] && pass "existing data folder used unchanged" || fail "folder mode changed"
kill -0 "$started" 2>/dev/null && pass "first agent still serving" || fail "first agent ended"
kill "$started"; wait "$started" 2>/dev/null

# 4. XDG_CONFIG_HOME wins over HOME.
start_agent "$tmp/xdg.err" HOME="$home" XDG_CONFIG_HOME="$tmp/xdg"
if wait_until_serving && grep -Eq "^${prefix}Local data: ${tmp//./\\.}/xdg/Quillfen/NetworkAgent\$" "$tmp/xdg.err" &&
   [ "$(stat -c %a "$tmp/xdg/Quillfen/NetworkAgent")" = 700 ]; then
  pass "data folder under XDG_CONFIG_HOME"
else
  fail "XDG_CONFIG_HOME:"; cat "$tmp/xdg.err"
fi
kill -0 "$agent" 2>/dev/null && pass "agent still running" || { fail "agent ended on its own"; cat "$tmp/xdg.err"; }
kill "$agent"; wait "$agent" 2>/dev/null

# 4b. A relative XDG_CONFIG_HOME is ignored: the data folder must not follow the working directory.
mkdir "$tmp/relcwd"
cd "$tmp/relcwd"
start_agent "$tmp/rel.err" HOME="$home" XDG_CONFIG_HOME=relative
cd - >/dev/null
if wait_until_serving && grep -Eq "^${prefix}Local data: ${home//./\\.}/\.config/Quillfen/NetworkAgent\$" "$tmp/rel.err" &&
   [ -z "$(ls -A "$tmp/relcwd")" ]; then
  pass "relative XDG_CONFIG_HOME ignored"
else
  fail "relative XDG_CONFIG_HOME:"; cat "$tmp/rel.err"; ls -A "$tmp/relcwd"
fi
kill "$agent"; wait "$agent" 2>/dev/null

# 5. Neither XDG_CONFIG_HOME nor HOME: one clear fatal line, exit 1, nothing created.
mkdir "$tmp/cwd"
(cd "$tmp/cwd" && timeout 20 ip netns exec "$ns" env -i "$bin" 2>"$tmp/none.err")
rc=$?
if [ "$rc" = 1 ] && [ "$(wc -l <"$tmp/none.err")" = 1 ] &&
   grep -Eq "^${prefix}.*XDG_CONFIG_HOME.*HOME" "$tmp/none.err" && [ -z "$(ls -A "$tmp/cwd")" ]; then
  pass "no configuration folder: $(cut -d' ' -f3- "$tmp/none.err")"
else
  fail "no configuration folder: exit $rc"; cat "$tmp/none.err"
fi

finish
