#!/usr/bin/env bash
# The Windows agent under Wine meets a port it may not bind although no program holds it, as on a PC where
# Windows reserved a range around 51337 at boot: the fatal line says so in French, names the command that
# lists the reserved ranges, and the agent ends with the status its supervisor recognises; the supervisor
# says so once in its log and waits minutes, not seconds, before it starts the agent again. When a program
# listens on the port, or only a connection was made from it, the same refusal is the usual fatal line.
#
# The refusal is a real one: inside a network namespace of the test's own, ports below 60000 are kept for
# privileged programs (net.ipv4.ip_unprivileged_port_start), and Wine, run by an ordinary account (uid
# 1234, with a wine prefix of its own kept in the build folder, about 700 MB, made on the first run),
# reports the bind's EACCES as WSAEACCES, the error Windows gives for a reserved port. Only loopback traffic.
# Usage: reserved_port_wine.sh BUILD_DIR   (the MinGW-w64 build; needs root, skips otherwise)
set -uo pipefail
build=$(readlink -f "$1")
user=1234
tmp=$(mktemp -d)
chmod 755 "$tmp"
export WINEPREFIX=$build/wine-user-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
holder=
before_teardown() {
  [ -z "$holder" ] || kill "$holder" 2>/dev/null
  as_user wineserver -k 2>/dev/null
  as_user wineserver -w 2>/dev/null
}
source "$(dirname "$0")/../support/namespaces.sh"
source "$(dirname "$0")/../support/checks.sh"
ns_private "${NSLAB_PREFIX:-qf}-reserved-$$" "the reserved port test"
wine_run=$(readlink -f "$(dirname "$0")/../../cmake/wine-run.sh")

# The local port range must lie above the privileged ports, or the kernel refuses the change.
in_ns sysctl -q -w net.ipv4.ip_local_port_range="60001 65000" net.ipv4.ip_unprivileged_port_start=60000 ||
  { echo "cannot keep the namespace's ports for privileged programs"; exit 1; }

mkdir -p "$WINEPREFIX" "$tmp/home" "$tmp/bin"
chown "$user:$user" "$WINEPREFIX" "$tmp/home"
cp "$build/quillfen-agent.exe" "$build/quillfen-supervisor.exe" "$tmp/bin/"
as_user() {
  in_ns setpriv --reuid="$user" --regid="$user" --clear-groups \
    env -i HOME="$tmp/home" PATH=/usr/bin:/bin WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all \
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES" "$@"
}
# The account's wine server, started inside the namespace (Wine binds in its server's namespace).
as_user bash -c "source '$qf_support_dir/namespaces.sh'; WINE_PERSIST=60 wine_server_own" || exit 1

prefix='[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} '
reserved_line="${prefix}Port 51337 reserve par Windows \(plage de ports exclue, souvent par Hyper-V, WSL2 ou Docker\): impossible d'ecouter sur 127\.0\.0\.1:51337\. Plages reservees: netsh int ipv4 show excludedportrange protocol=tcp"

# run_agent NAME: the agent once, its standard error in $tmp/NAME.err, its exit status in $tmp/NAME.rc.
run_agent() {
  as_user timeout 120 "$wine_run" "$tmp/bin/quillfen-agent.exe" </dev/null >/dev/null 2>"$tmp/$1.err"
  echo $? >"$tmp/$1.rc"
}
start_up_lines() {
  grep -Eq "^${prefix}Quillfen Network Agent 1\.0\.0 listening on http://127\.0\.0\.1:51337\$" <(sed -n 1p "$1") &&
    grep -Eq "^${prefix}Local data: C:\\\\users\\\\" <(sed -n 2p "$1")
}
# Exactly three lines: the two start-up lines, then a third.
three_lines() { [ "$(wc -l <"$1")" = 3 ] && start_up_lines "$1"; }
ascii_only() { ! LC_ALL=C grep -q '[^[:print:][:space:]]' "$1"; }

# 1. Nothing listens on the port, and the bind is refused.
run_agent reserved
tr -d '\r' <"$tmp/reserved.err" >"$tmp/reserved.txt"
check "reserved port: exit status 75" test "$(cat "$tmp/reserved.rc")" = 75
check "reserved port: the two start-up lines, then the fatal line" three_lines "$tmp/reserved.txt"
check "reserved port: the fatal line names the cause and the command, in French" \
  grep -Eq "^${reserved_line}\$" <(sed -n 3p "$tmp/reserved.txt")
check "reserved port: plain ASCII" ascii_only "$tmp/reserved.txt"
[ "$failures" = 0 ] || cat "$tmp/reserved.err"

# 2. A program of root (which may bind there) listens on the port: the same WSAEACCES is the usual line.
# Started without a shell in between, so that its pid is the holder's own.
ip netns exec "$ns" python3 -c 'import socket, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 51337)); s.listen(); time.sleep(600)' &
holder=$!
wait_for 10 in_ns bash -c 'ss -Hltn "sport = 51337" | grep -q .' || fail "the holder did not listen"
run_agent held
tr -d '\r' <"$tmp/held.err" >"$tmp/held.txt"
check "port held: exit status 1" test "$(cat "$tmp/held.rc")" = 1
check "port held: the two start-up lines, then the fatal line" three_lines "$tmp/held.txt"
check "port held: the usual fatal line" grep -Eq "^${prefix}listen tcp 127\.0\.0\.1:51337: " <(sed -n 3p "$tmp/held.txt")
[ "$failures" = 0 ] || cat "$tmp/held.err"
kill "$holder"; wait "$holder" 2>/dev/null; holder=
check "the holder has let go" wait_for 10 in_ns bash -c '! ss -Hltn "sport = 51337" | grep -q .'

# 2b. No program listens on the port, but root's connection was made from it: in use, not reserved. Reset
# when killed (no linger), so that no socket stays on the port in TIME_WAIT for the next part.
ip netns exec "$ns" python3 -c 'import socket, struct, time
server = socket.socket(); server.bind(("127.0.0.1", 60100)); server.listen()
client = socket.socket(); client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
client.bind(("127.0.0.1", 51337)); client.connect(("127.0.0.1", 60100))
accepted = server.accept(); time.sleep(600)' &
holder=$!
wait_for 10 in_ns bash -c 'ss -Htn state established "sport = 51337" | grep -q .' || fail "no connection from the port"
run_agent connected
tr -d '\r' <"$tmp/connected.err" >"$tmp/connected.txt"
check "connection from the port: exit status 1" test "$(cat "$tmp/connected.rc")" = 1
check "connection from the port: the usual fatal line" \
  grep -Eq "^${prefix}listen tcp 127\.0\.0\.1:51337: " <(sed -n 3p "$tmp/connected.txt")
[ "$failures" = 0 ] || cat "$tmp/connected.err"
kill "$holder"; wait "$holder" 2>/dev/null; holder=
check "nothing is left on the port" wait_for 10 in_ns bash -c '! ss -Htan "sport = 51337" | grep -q .'

# 3. The supervisor: the agent's fatal line and one line of its own in its log, then a long wait.
log=$(as_user "$wine_run" cmd /c echo '%LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
log=$(as_user winepath -u "$log\\Quillfen\\NetworkAgent\\agent.log" 2>/dev/null)
rm -f "$log"
as_user setsid "$wine_run" "$tmp/bin/quillfen-supervisor.exe" </dev/null >/dev/null 2>&1 &
supervisor=$!
said() { grep -q 'is reserved by Windows' "$log" 2>/dev/null && grep -q 'next start in 300.0 s' "$log"; }
check "supervisor: its log says the port is reserved" wait_for 60 said
check "supervisor: the agent's fatal line is in its log" grep -Eq "${reserved_line}" "$log"
check "supervisor: said once, one start, the next in 5 minutes" \
  test "$(grep -c 'is reserved by Windows' "$log")/$(grep -c 'ended with exit code 75' "$log")" = 1/1
as_user timeout 60 "$wine_run" "$tmp/bin/quillfen-supervisor.exe" --stop </dev/null >/dev/null 2>&1
ended() { ! ps -o stat= -p "$supervisor" | grep -q '^[^Z]'; }  # gone, or a zombie not yet waited for
if wait_for 30 ended; then
  pass "supervisor: stops when asked during the wait"
  wait "$supervisor" 2>/dev/null
else
  fail "supervisor: still running after it was asked to stop"
  kill "$supervisor" 2>/dev/null
fi
[ "$failures" = 0 ] || cat "$log"
finish
