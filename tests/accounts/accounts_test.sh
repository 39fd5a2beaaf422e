#!/usr/bin/env bash
# The real agent run by one account (uid 1234, a home of its own) inside a network namespace of its own,
# called by clients of other accounts: another uid is refused on every endpoint and on preflight, over
# IPv4 and IPv6 loopback, and the user's devices.json stays as it was; the same uid and root are served.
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
check "the agent logged its two start-up lines and nothing else" test "$(wc -l <"$tmp/agent.err")" = 2
finish
