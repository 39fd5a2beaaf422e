#!/usr/bin/env bash
# The real agent run by one account (uid 1234, a home of its own) inside a network namespace of its own,
# called by clients of other accounts: another uid is refused on every endpoint and on preflight, over
# IPv4 and IPv6 loopback, and the user's devices.json stays as it was; the same uid and root are served.
# Local pages (the Origin of a page on a loopback port, 80 without one) are admitted only when the
# program listening there is the user's own. Each kind of refusal is logged once, naming the account.
# Only loopback HTTP is sent; no scan is ever run (the refused client asks for one and is refused).
# Usage: accounts_test.sh path/to/quillfen-agent   (needs root for namespaces and uids; skips otherwise)
set -uo pipefail
bin=$(readlink -f "$1")
source "$(dirname "$0")/../support/namespaces.sh"
source "$(dirname "$0")/../support/checks.sh"
ns_private qf-accounts-$$ "the accounts test (and other uids)"
chmod 755 "$tmp"

user=1234 stranger=65534
as() { local uid=$1; shift; in_ns setpriv --reuid="$uid" --regid="$uid" --clear-groups "$@"; }
home=$tmp/home
data=$home/.config/Quillfen/NetworkAgent
mkdir -p "$data"
printf '{\n  "mac:AA:BB:CC:DD:EE:02": {\n    "mac": "AA:BB:CC:DD:EE:02",\n    "ip": "10.0.0.2",\n    "userLabel": "Imprimante du salon",\n    "known": true\n  }\n}' >"$data/devices.json"
cp "$bin" "$tmp/quillfen-agent"
chown -R "$user:$user" "$home"
chmod 700 "$home"
as "$user" env -i HOME="$home" "$tmp/quillfen-agent" 2>"$tmp/agent.err" &
agent_wait 10 || { fail "the agent did not start"; cat "$tmp/agent.err"; finish; exit 1; }
before=$(sha256sum <"$data/devices.json")

# curl as UID: METHOD URL [curl args...]; prints the status line's code, the headers and the body.
call() {
  local uid=$1 method=$2 url=$3; shift 3
  as "$uid" curl -sg -X "$method" --max-time 5 -D - "$url" "$@" | tr -d '\r'
}
label='{"mac":"AA:BB:CC:DD:EE:02","userLabel":"pris","known":false}'
refused_everywhere() {
  local uid=$1 base=$2 out=ok reply
  for request in "GET /" "GET /api/status" "GET /api/devices" "GET /nope" "POST /api/scan" \
                 "POST /api/device/label" "POST /api/vendors/update" "OPTIONS /api/devices"; do
    set -- $request
    reply=$(call "$uid" "$1" "$base$2" -H 'Host: localhost:51337' -H 'Origin: http://localhost:51337' \
            -H 'Content-Type: application/json' -H 'Access-Control-Request-Method: POST' --data-raw "$label")
    if ! head -1 <<<"$reply" | grep -q '^HTTP/1.1 403 ' || ! grep -qx 'Utilisateur non autorise' <<<"$reply" ||
       grep -qi '^access-control-' <<<"$reply"; then
      echo "$1 $base$2: $reply"; out=bad
    fi
  done
  [ "$out" = ok ]
}
for base in http://127.0.0.1:51337 'http://[::1]:51337'; do
  check "another account is refused on every endpoint and preflight ($base)" refused_everywhere "$stranger" "$base"
done
check "the user's devices.json is unchanged" test "$(sha256sum <"$data/devices.json")" = "$before"
no_label() { ! grep -q pris "$data/devices.json"; }
check "and holds no label of the other account" no_label

devices_for() { call "$1" GET "$2/api/devices" -H 'Host: localhost:51337'; }
for base in http://127.0.0.1:51337 'http://[::1]:51337'; do
  check "the same account reads its devices ($base)" has 'Imprimante du salon' "$(devices_for "$user" "$base")"
  check "root reads them too ($base)" has 'Imprimante du salon' "$(devices_for 0 "$base")"
done
reply=$(call "$user" POST http://127.0.0.1:51337/api/device/label -H 'Content-Type: application/json' --data-raw "$label")
check "the same account stores a label" has '^HTTP/1.1 200 ' "$reply"
check "and it reaches the file" wait_for 5 grep -q '"userLabel": "pris"' "$data/devices.json"

# Pages served on loopback ports by the user's own account and by another one; the user's own browser
# (the user's uid) calls the agent from each. Unprivileged programs may listen on port 80 here.
in_ns sysctl -qw net.ipv4.ip_unprivileged_port_start=0
serve() {  # serve UID ADDRESS PORT: a program of UID listening there until the namespace goes
  (as "$1" /usr/bin/python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_INET6 if ":" in sys.argv[1] else socket.AF_INET)
s.bind((sys.argv[1], int(sys.argv[2]))); s.listen(); time.sleep(600)' "$2" "$3" &)
}
listening() { in_ns ss -Hltn "sport = :$1" | grep -q .; }
serve "$stranger" 127.0.0.1 8080
serve "$user" 127.0.0.1 8081
serve "$user" 127.0.0.1 8083
serve "$stranger" ::1 8083
serve "$stranger" 127.0.0.1 80
for port in 8080 8081 8083 80; do wait_for 5 listening "$port" || fail "nothing listens on $port"; done
# page ORIGIN: the agent's reply to the user's browser asking for the devices from that page.
page() { call "$user" GET http://127.0.0.1:51337/api/devices -H "Origin: $1"; }
admitted() {
  local reply
  reply=$(page "$1")
  has '^HTTP/1.1 200 ' "$reply" && grep -qix "access-control-allow-origin: $1" <<<"$reply" &&
    has 'AA:BB:CC:DD:EE:02' "$reply"
}
refused() {
  local reply
  reply=$(page "$1")
  has '^HTTP/1.1 403 ' "$reply" && grep -qx 'Origin non autorisee' <<<"$reply" &&
    ! grep -qi '^access-control-' <<<"$reply" && ! has 'AA:BB:CC:DD:EE:02' "$reply"
}
for origin in http://127.0.0.1:8080 http://localhost:8080 http://127.0.0.1:8082 http://localhost:8083 \
              http://localhost http://127.0.0.1; do
  check "a page another account serves, or nobody, is refused ($origin)" refused "$origin"
done
for origin in http://127.0.0.1:8081 http://localhost:8081 http://127.0.0.1:8083 http://127.0.0.1:51337 \
              http://localhost:51337; do
  check "a page of the user's own account is admitted ($origin)" admitted "$origin"
done
reply=$(call "$user" POST http://127.0.0.1:51337/api/device/label -H 'Origin: http://127.0.0.1:8080' \
        -H 'Content-Type: application/json' --data-raw '{"mac":"AA:BB:CC:DD:EE:02","userLabel":"vole"}')
check "another account's page cannot set a label" has '^HTTP/1.1 403 ' "$reply"
# Port 80, where no port is written: the same rule once the user's own program serves there.
kill "$(in_ns ss -Hltnp 'sport = :80' | grep -o 'pid=[0-9]*' | head -1 | cut -d= -f2)"
wait_for 5 bash -c "! ip netns exec $ns ss -Hltn 'sport = :80' | grep -q ." || fail "port 80 still held"
serve "$user" 127.0.0.1 80
wait_for 5 listening 80 || fail "the user's port 80 does not listen"
check "a page of the user's own account on port 80 is admitted (http://localhost)" admitted http://localhost
check "and as http://127.0.0.1" admitted http://127.0.0.1
no_vole() { ! grep -q vole "$data/devices.json"; }
check "no label of another account's page reached the file" no_vole

log_lines() { grep -c "$1" "$tmp/agent.err"; }
check "one line for the refused connections of the other account, naming it" \
  test "$(log_lines "Connexion refusee: programme d'un autre compte (uid $stranger (nobody))$")" = 1
check "one line for its refused pages, naming it" \
  test "$(log_lines "Page locale refusee: http://127.0.0.1:8080 est servie par un programme d'un autre compte (uid $stranger (nobody))$")" = 1
check "the agent logged its two start-up lines and those two alone" test "$(wc -l <"$tmp/agent.err")" = 4
[ "$failures" = 0 ] || cat "$tmp/agent.err"
finish
