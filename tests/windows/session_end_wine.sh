#!/usr/bin/env bash
# The Windows agent under Wine, asked to end while a label's save is behind (answered "ok", its write
# failed, the background retry not due yet): by the end of the session (wineboot --end-session sends
# WM_QUERYENDSESSION and WM_ENDSESSION to every top-level window, then ends the process), after a
# WM_CLOSE to its hidden window that must leave the window there to hear it; by Ctrl+C; and by the
# supervisor's stop (--stop, as the installer and the uninstaller do), the supervisor having asked to be
# ended after the agent at logoff. Each time the label is in
# devices.json once the agent has gone, and the agent's log says once that the save failed and once that
# it landed. Also: a devices.json marked read-only is replaced by the next save.
# The saves fail on a full disk: the data folder is a small tmpfs, filled to the last byte, in private
# mount and network namespaces. (A read-only remount would not do: Wine opens and renames files in its
# server, whose mount namespace, a slave of this one, gets new mounts but not the remounts of old ones.)
# Usage: session_end_wine.sh BUILD_DIR   (the MinGW-w64 build; needs root, skips otherwise)
set -uo pipefail
build=$(readlink -f "$1")
[ "$(id -u)" = 0 ] || { echo "SKIP: the session end test needs root for namespaces"; exit 77; }
# The mounts vanish with this mount namespace; shared within it, so that every process that `ip netns
# exec` starts (each in a mount namespace of its own, a slave of this one) sees them come and go.
if [ -z "${QF_OWN_MOUNTS:-}" ]; then QF_OWN_MOUNTS=1 exec unshare -m "$0" "$@"; fi
mount --make-rprivate /
mount --make-rshared /

# Wine's server must start inside the network namespace, and a prefix has one server at a time.
export WINEPREFIX=$build/wine-session-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
before_teardown() {
  wine_server_stop in_ns
  mountpoint -q "$data" 2>/dev/null && umount -l "$data"
}
source "$(dirname "$0")/../support/namespaces.sh"
source "$(dirname "$0")/../support/checks.sh"
ns_private "${NSLAB_PREFIX:-qf}-session-$$" "the session end test"
wine_run=$(readlink -f "$(dirname "$0")/../../cmake/wine-run.sh")
export WINE_CRASH_LOG=$tmp/wine-crashes
wine_ns() { in_ns "$wine_run" "$@" </dev/null; }
mkdir -p "$WINEPREFIX"
WINE_PERSIST=30 wine_server_own in_ns || exit 1
# No display here: Wine's null graphics driver lets programs make their (hidden) windows. The desktop
# process of a new prefix started with the default driver, which has none: the server starts again, so
# that every program from here on, the desktop too, takes the null one.
wine_ns reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wine_server_stop in_ns
WINE_PERSIST=30 wine_server_own in_ns || exit 1

wine_user_folders || exit 1
data="$appdata/Quillfen/NetworkAgent"
devices="$data/devices.json"
supervisor_log="$local_appdata/Quillfen/NetworkAgent/agent.log"
rm -rf "$appdata/Quillfen" "$local_appdata/Quillfen"
mkdir -p "$data"
mount -t tmpfs -o size=256k,mode=0755 tmpfs "$data" || { echo "cannot mount a tmpfs"; exit 1; }

label() {  # label N TEXT
  in_ns curl -s --max-time 10 -H 'Content-Type: application/json' \
    --data "{\"mac\":\"02:00:00:00:00:$1\",\"userLabel\":\"$2\",\"known\":true}" \
    http://127.0.0.1:51337/api/device/label
}
on_disk() { grep -q "\"userLabel\": \"$1\"" "$devices" 2>/dev/null; }
disk_full() {
  if [ "$1" = on ]; then dd if=/dev/zero of="$data/filler" bs=4k 2>/dev/null; else rm -f "$data/filler"; fi
}
now() { date +%s.%N; }
before() { awk -v a="$1" -v b="$2" -v most="$3" 'BEGIN { exit !(b - a < most) }'; }
gone() { ! kill -0 "$1" 2>/dev/null; }

# A label whose save fails, then the fault gone while the background retry is not due: it failed at
# once, retried after 1, 3, 7 and 15 s (failing each time); the next retry is due 31 s after the first
# failure, time enough for a Wine program to start on a busy machine (wineboot took 5 s). Sets
# `failed_at`.
save_behind() {  # save_behind N TEXT
  disk_full on
  failed_at=$(now)
  check "a label answered ok while its save fails" test "$(label "$1" "$2")" = '{"ok":true}'
  check "its save did fail" test -z "$(on_disk "$2" && echo x)"
  sleep 15.4
  disk_full off
}
# The agent's own process: Wine's, not the shells of the runner around it.
agent_process() {
  local p
  for p in $(ip netns pids "$ns"); do
    tr '\0' '\n' <"/proc/$p/cmdline" 2>/dev/null | head -1 | grep -qi 'quillfen-agent\.exe$' && echo "$p"
  done
}
end_left_agents() {
  local p
  for p in $(ip netns pids "$ns"); do
    tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -qi 'quillfen-agent.exe' && kill -9 "$p"
  done
  wait_for 10 gone "$agent"
}
ended_in_time() {  # ended_in_time WHAT
  local took
  took=$(awk -v a="$failed_at" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }')
  check "$1 ended before the next retry was due (else this run shows nothing): $took s" before "$failed_at" "$(now)" 30.9
}
log_says_failed_then_landed() {  # log_says_failed_then_landed FILE
  local lines
  lines=$(grep -a 'devices.json' "$1" | grep -aE "Echec de l'enregistrement de |reussi apres echec" | tr -d '\r')
  check "the log says once that the save failed (file and reason) and once that it landed: $lines" \
    test "$(grep -c 'Echec de l.enregistrement de .*devices.json : ' <<<"$lines")/$(grep -c 'devices.json reussi apres echec' <<<"$lines")/$(wc -l <<<"$lines")" = 1/1/2
}

echo "== the end of the session"
in_ns "$wine_run" "$build/quillfen-agent.exe" </dev/null >/dev/null 2>"$tmp/agent.err" &
agent=$!
agent_wait 60 "$agent" || { fail "the agent did not start"; cat "$tmp/agent.err"; finish; exit; }
check "a label saved" test "$(label 50 avant)" = '{"ok":true}'
save_behind 51 "en attente de la fin de session"
closed=$(wine_ns "$build/qf_child.exe" close Quillfen.NetworkAgent.Session | tr -d '\r')
check "the agent's hidden window outlives a WM_CLOSE: $closed" test "$closed" = alive
wine_ns wineboot --end-session >/dev/null 2>&1
check "the agent has ended with the session" wait_for 10 gone "$agent"
ended_in_time "the agent"
check "the waiting label is in devices.json" on_disk "en attente de la fin de session"
log_says_failed_then_landed "$tmp/agent.err"
# The next part needs the port: an agent the session did not end is ended here.
end_left_agents

echo "== Ctrl+C (Wine hands a SIGINT to the program as one)"
in_ns "$wine_run" "$build/quillfen-agent.exe" </dev/null >/dev/null 2>"$tmp/agent-ctrl-c.err" &
agent=$!
agent_wait 60 "$agent" || { fail "the agent did not start"; cat "$tmp/agent-ctrl-c.err"; finish; exit; }
# The save fails before the answer, and again on its retries 1 and 3 s later; the fault is gone 3.3 s after
# the answer, and the next retry is due 7 s after the failure.
disk_full on
failed_at=$(now)
check "a label answered ok while its save fails" test "$(label 54 "en attente du Ctrl+C")" = '{"ok":true}'
sleep 3.3
disk_full off
process=$(agent_process)
kill -INT $process
for _ in $(seq 200); do gone "$process" && break; sleep 0.05; done
check "the agent has ended on Ctrl+C" gone "$process"
took=$(awk -v a="$failed_at" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')
check "it ended before the next retry was due (else this run shows nothing): $took s" before "$failed_at" "$(now)" 6.9
check "the waiting label is in devices.json" on_disk "en attente du Ctrl+C"
log_says_failed_then_landed "$tmp/agent-ctrl-c.err"
end_left_agents

echo "== the supervisor's stop"
chmod 0444 "$devices"  # what Wine shows as the read-only mark
marked_read_only() { wine_ns cmd /c "attrib $(in_ns winepath -w "$devices")" | cut -c1-10 | grep -q R; }
check "devices.json is marked read-only" marked_read_only
in_ns "$wine_run" "$build/quillfen-supervisor.exe" </dev/null >/dev/null 2>&1 &
supervisor=$!
agent_wait 60 || { fail "the supervisor's agent did not start"; cat "$supervisor_log"; finish; exit; }
check "a label saved over the read-only devices.json" test "$(label 52 "sur fichier en lecture seule")" = '{"ok":true}'
check "and it is in devices.json at once" on_disk "sur fichier en lecture seule"
save_behind 53 "en attente de l'arret"
wine_ns "$build/quillfen-supervisor.exe" --stop
check "the stop exits 0" [ $? = 0 ]
check "the supervisor has ended" wait_for 10 gone "$supervisor"
ended_in_time "the supervisor's agent"
check "the waiting label is in devices.json" on_disk "en attente de l'arret"
level=$(grep -a 'shutdown level' "$supervisor_log" | tr -d '\r')
check "the supervisor asked Windows to end it after the agent: $level" grep -q 'shutdown level 0x100 ' <<<"$level"
grep -aq 'stop asked: quillfen-agent.exe ended' "$supervisor_log" && pass "the supervisor's log says it stopped the agent" ||
  { fail "the supervisor's log says it stopped the agent:"; cat "$supervisor_log"; }
log_says_failed_then_landed "$supervisor_log"

crashes=$(cat "$WINE_CRASH_LOG" 2>/dev/null)
check "Wine reported no crash of any program run${crashes:+: $crashes}" test -z "$crashes"
finish
