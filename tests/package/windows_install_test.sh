#!/usr/bin/env bash
# The Windows installer under Wine, end to end, inside a network namespace of its own (only lo, so
# 127.0.0.1:51337 is private to the test): the setup signed with a throwaway certificate and time-stamped
# by a throwaway time-stamping authority, and every program it installs verified against their
# authority; silent install while another program holds the port (the supervisor backs off), the agent
# serving once the port is free, a second agent and a second supervisor started by hand, a restart after
# the agent is killed, an install over the running one, a setup and an uninstaller that refuse to go on
# while the running agent cannot be stopped, a silent uninstall that keeps the user's data, and one asked
# to remove it.
# Usage: windows_install_test.sh BUILD_DIR   (the MinGW-w64 build; needs root and makensis, skips otherwise)
set -uo pipefail
build=$(readlink -f "$1")

[ "$(id -u)" = 0 ] || { echo "SKIP: a network namespace needs root"; exit 77; }
command -v makensis >/dev/null || { echo "SKIP: makensis (Debian package nsis) is not installed"; exit 77; }
tmp=$(mktemp -d)
# Wine's server must start inside the namespace, and a prefix has one server at a time: this test
# keeps a prefix of its own in the build folder (made on the first run, about 700 MB).
export WINEPREFIX=$build/wine-install-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
before_teardown() {
  wine_server_stop in_ns
  [ -z "${timestamp_authority_pid:-}" ] || kill "$timestamp_authority_pid"
}
source "$(dirname "$0")/../support/namespaces.sh"
source "$(dirname "$0")/../support/checks.sh"
source "$(dirname "$0")/signing.sh"
ns_private qf-install-$$ "the installer test"
# Every Windows program through the runner of all Wine tests, which fails a run Wine reports a crash of.
wine_run=$(readlink -f "$(dirname "$0")/../../cmake/wine-run.sh")
export WINE_CRASH_LOG=$tmp/wine-crashes  # not every step's status is looked at
wine_ns() { in_ns "$wine_run" "$@" </dev/null; }
# Linux pids of the Windows program named $1 running in the namespace.
pids_of() {
  for p in $(ip netns pids "$ns" 2>/dev/null); do
    tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -qi "\\\\$1" && echo "$p"
  done
}
count_of() { pids_of "$1" | wc -l; }
serving() { agent_status | grep -q '"platform":"windows/amd64".*"version":"1.0.0"'; }
reg_has() { wine_ns reg query "$1" /v "$2" >/dev/null 2>&1; }
reg_lacks() { ! wine_ns reg query "$@" >/dev/null 2>&1; }

mkdir -p "$WINEPREFIX"
WINE_PERSIST=30 wine_server_own in_ns || exit 1

echo "== building the installer, signed with a throwaway certificate and time-stamped"
command -v osslsigncode >/dev/null || { echo "SKIP: osslsigncode is not installed"; exit 77; }
signing_certificate "$tmp/certificate" || fail "cannot make the throwaway certificate"
# On loopback outside the namespace, where the packing runs.
timestamp_authority || fail "the time-stamping authority did not start"
(cd "$build" && cpack -G NSIS -B "$tmp/dist" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; exit 1; }
setup=$(ls "$tmp"/dist/*-setup.exe)
check "the setup's signature verifies, with its time stamp" timestamped_by_authority "$setup"
check "a setup with one byte changed does not verify" tampered_copy_fails "$setup"
check "no key, certificate or password in the packing's folders, its log or the setup's folder" \
  secrets_absent "$build/_CPack_Packages" "$build"/CPack*Config.cmake "$tmp/cpack.log" "$tmp/dist"

wine_user_folders || exit 1
instdir="$local_appdata/Programs/Quillfen Network Agent"
data="$appdata/Quillfen/NetworkAgent"
log="$local_appdata/Quillfen/NetworkAgent/agent.log"
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
uninst_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\QuillfenNetworkAgent'

# What an earlier run may have left behind.
[ -x "$instdir/uninstall.exe" ] && wine_ns "$instdir/uninstall.exe" /S /REMOVEDATA >/dev/null 2>&1
wait_for 30 test ! -e "$instdir" || true
rm -rf "$instdir" "$appdata/Quillfen" "$local_appdata/Quillfen"

# The user's labels from before the install: they must outlive every step below but the last.
mkdir -p "$data"
printf '{"mac:AA:BB:CC:DD:EE:02":{"mac":"AA:BB:CC:DD:EE:02","ip":"10.0.0.2","userLabel":"Imprimante du salon","known":true}}' \
  >"$data/devices.json"
labels_kept() {
  [ -f "$data/devices.json" ] && in_ns curl -s --max-time 3 http://127.0.0.1:51337/api/devices | grep -q 'Imprimante du salon'
}

echo "== silent install while another program holds the port"
ip netns exec "$ns" python3 -c 'import socket,time
s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1); s.bind(("127.0.0.1", 51337)); s.listen()
time.sleep(600)' &
holder=$!
wait_for 10 in_ns sh -c 'ss -ltn | grep -q 127.0.0.1:51337' || fail "port holder did not start"
wine_ns "$setup" /S >"$tmp/setup.out" 2>&1
check "installer exits 0" [ $? = 0 ]
check "program files in the local programs folder" \
  test -f "$instdir/quillfen-agent.exe" -a -f "$instdir/quillfen-supervisor.exe" -a -f "$instdir/uninstall.exe"
check "logon start in the user's Run key" reg_has "$run_key" "Quillfen Network Agent"
wine_ns reg query "$uninst_key" >"$tmp/uninst.txt" 2>&1
check "listed in the user's installed programs, version 1.0.0" \
  grep -Eq 'DisplayVersion[[:space:]]+REG_SZ[[:space:]]+1\.0\.0' "$tmp/uninst.txt"
check "quiet uninstall command registered" grep -q 'QuietUninstallString.*uninstall.exe" /S' "$tmp/uninst.txt"
for f in quillfen-agent.exe quillfen-supervisor.exe uninstall.exe; do
  check "installed $f is signed and verifies, with its time stamp" timestamped_by_authority "$instdir/$f"
  check "$f with one byte changed does not verify" tampered_copy_fails "$instdir/$f"
done
python3 - "$instdir/quillfen-supervisor.exe" "$instdir/quillfen-agent.exe" "$setup" <<'PY' && pass "supervisor built for the GUI subsystem; version 1.0.0 in each program's resource" || fail "subsystem or version resource"
import struct, sys
def subsystem(path):
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return struct.unpack_from("<H", data, pe + 24 + 68)[0]
assert subsystem(sys.argv[1]) == 2, "supervisor is not a GUI program"
assert subsystem(sys.argv[2]) == 3, "agent is not a console program"
for path in sys.argv[1:]:
    data = open(path, "rb").read()
    want = "ProductVersion".encode("utf-16-le") + b"\0\0" + "1.0.0".encode("utf-16-le")
    assert want in data, path
PY

crash_lines() { grep -c 'supervisor: quillfen-agent.exe ended with exit code 1 after' "$log" 2>/dev/null; }
three_crashes() { [ "$(crash_lines)" -ge 3 ]; }
if wait_for 40 three_crashes; then
  waits=$(grep -o 'ended with exit code 1 after .*; next start in [0-9.]* s' "$log" | sed 's/.*next start in //' | head -3 | tr '\n' ' ')
  check "crash loop backs off: waits 1, 2, 4 s (got: $waits)" [ "$waits" = "1.0 s 2.0 s 4.0 s " ]
  check "the agent's fatal line is in the log" grep -Eq '^[0-9/]{10} [0-9:]{8} listen tcp 127\.0\.0\.1:51337: ' "$log"
else
  fail "no crash loop seen in the log"; cat "$log"
fi
check "one supervisor while the port is held" [ "$(count_of quillfen-supervisor.exe)" = 1 ]
kill "$holder"; wait "$holder" 2>/dev/null

echo "== serving once the port is free"
check "agent answers GET /api/status after the next start" wait_for 60 serving
check "the labels from before are served" labels_kept
agent=$(pids_of quillfen-agent.exe)
check "one supervisor, one agent" [ "$(count_of quillfen-supervisor.exe)/$(count_of quillfen-agent.exe)" = 1/1 ]

echo "== a second agent and a second supervisor started by hand"
wine_ns "$instdir/quillfen-agent.exe" 2>"$tmp/second.err" >/dev/null
rc=$?
check "second agent: exit 1 with the fatal line" \
  test "$rc" = 1 -a "$(grep -Ec '^[0-9/]{10} [0-9:]{8} listen tcp 127\.0\.0\.1:51337: ' "$tmp/second.err")" = 1
timeout 30 ip netns exec "$ns" "$wine_run" "$instdir/quillfen-supervisor.exe" </dev/null >/dev/null 2>&1
check "second supervisor leaves at once (exit 0)" [ $? = 0 ]
check "the first agent still serves, alone" test "$(pids_of quillfen-agent.exe)" = "$agent" -a \
  "$(count_of quillfen-supervisor.exe)" = 1
check "and answers" serving

echo "== the agent is killed"
kill -9 "$agent"
restarted() { local p; p=$(pids_of quillfen-agent.exe); [ -n "$p" ] && [ "$p" != "$agent" ] && serving; }
check "a new agent answers" wait_for 30 restarted

echo "== installing over the running install"
agent=$(pids_of quillfen-agent.exe)
wine_ns "$setup" /S >/dev/null 2>&1
check "installer exits 0" [ $? = 0 ]
check "the running agent was stopped first" grep -q 'supervisor: stop asked: quillfen-agent.exe ended' "$log"
check "a new agent answers" wait_for 30 restarted
check "one supervisor, one agent" [ "$(count_of quillfen-supervisor.exe)/$(count_of quillfen-agent.exe)" = 1/1 ]
check "the labels are kept" labels_kept

echo "== the running agent cannot be stopped"
# A supervisor that no longer answers (frozen here) keeps its instance, so --stop waits its 20 s in vain:
# neither the setup nor the uninstaller may go on over the agent it still runs.
supervisor=$(pids_of quillfen-supervisor.exe)
agent=$(pids_of quillfen-agent.exe)
program_file() { stat -c '%i %s %Z' "$instdir/quillfen-agent.exe"; }
program_before=$(program_file)
refusal_logged() {  # refusal_logged WHO
  grep -qF "$1: the running quillfen-agent.exe did not stop (quillfen-supervisor.exe --stop: exit code 1); nothing was changed" "$log"
}
same_agent_serves() { [ "$(pids_of quillfen-agent.exe)" = "$agent" ] && serving; }
still_installed() {
  test -f "$instdir/quillfen-agent.exe" -a -f "$instdir/quillfen-supervisor.exe" -a -f "$instdir/uninstall.exe" &&
    reg_has "$run_key" "Quillfen Network Agent" && reg_has "$uninst_key" DisplayName
}
kill -STOP "$supervisor"
wine_ns "$setup" /S >/dev/null 2>&1
rc=$?
check "silent install: exit code 2 (got $rc)" [ "$rc" = 2 ]
check "the reason in the agent's log" refusal_logged setup
check "the running agent's program is not written over" [ "$(program_file)" = "$program_before" ]
check "the agent still serves, the same process" same_agent_serves
# The uninstaller run in place (_?=) so that its exit code is its own, from a batch file: Wine would
# quote the folder's spaces, which _?= does not take.
printf '@"%%LOCALAPPDATA%%\\Programs\\Quillfen Network Agent\\uninstall.exe" /S _?=%%LOCALAPPDATA%%\\Programs\\Quillfen Network Agent\r\n@exit /b %%errorlevel%%\r\n' \
  >"$tmp/uninstall-in-place.bat"
wine_ns cmd /c "$(in_ns winepath -w "$tmp/uninstall-in-place.bat")" >/dev/null 2>&1
rc=$?
check "silent uninstall: exit code 2 (got $rc)" [ "$rc" = 2 ]
check "the reason in the agent's log" refusal_logged uninstall
check "nothing removed: the programs, the logon entry, the uninstall entry" still_installed
check "the agent still serves, the same process" same_agent_serves
kill -CONT "$supervisor"
# The stop asked meanwhile still stands: the supervisor ends with its agent as soon as it runs again.
wine_ns "$setup" /S >/dev/null 2>&1
check "once the supervisor answers, the same setup installs: exit 0" [ $? = 0 ]
check "a new agent answers" wait_for 30 restarted

echo "== silent uninstall"
uninstalled() { [ ! -e "$instdir" ] && [ -z "$(pids_of quillfen-supervisor.exe)$(pids_of quillfen-agent.exe)" ]; }
wine_ns "$instdir/uninstall.exe" /S >/dev/null 2>&1
check "program folder gone, supervisor and agent ended" wait_for 30 uninstalled
check "logon entry removed" reg_lacks "$run_key" /v "Quillfen Network Agent"
check "uninstall entry removed" reg_lacks "$uninst_key"
check "log folder removed" test ! -e "$local_appdata/Quillfen"
check "the user's data is kept" grep -q 'Imprimante du salon' "$data/devices.json"

echo "== uninstall asked to remove the data"
wine_ns "$setup" /S >/dev/null 2>&1
check "installed again, serving" wait_for 30 serving
wine_ns "$instdir/uninstall.exe" /S /REMOVEDATA >/dev/null 2>&1
check "uninstalled" wait_for 30 uninstalled
check "data folder removed" test ! -e "$appdata/Quillfen"

crashes=$(cat "$WINE_CRASH_LOG" 2>/dev/null)
check "Wine reported no crash of any program run${crashes:+: $crashes}" test -z "$crashes"
finish
