#!/usr/bin/env bash
# Runs a Windows program under wine, for ctest and for every test script that starts one: the one way a
# test runs anything under wine. Usage: wine-run.sh PROGRAM [ARGS...]
#
# A program that crashes under wine can still exit 0 (a write through a null pointer did in 3 runs of
# 10), so the exit status alone does not tell. Wine reports every crash on the program's output; the
# output is passed through as it comes and read as well, and a crash report fails the run whatever the
# status (1, or the program's own status when that is already a failure other than a skip). A script
# that does not look at every status sets WINE_CRASH_LOG to a file, to which each report is added too.
#
# The wine server is started once per prefix, detached from the caller's output (ctest would otherwise
# wait for it and its services to exit). Where the caller has started one already (inside a network
# namespace, where wine must do its network work), that one is used.
set -uo pipefail
: "${WINEPREFIX:?set WINEPREFIX to the wine prefix to use}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"  # no Mono or Gecko installers
source "$(dirname "$(readlink -f "$0")")/../tests/support/namespaces.sh"
mkdir -p "$WINEPREFIX"
(
  flock 9
  wine_server_running || WINE_PERSIST=${WINE_PERSIST:-120} wine_server_start
) 9>"$WINEPREFIX/.wine-run.lock"

# What wine and winedbg print when a program crashes, or when wine itself fails under it.
crash='Unhandled (exception|page fault|stack overflow|illegal instruction|privileged instruction|breakpoint|division by zero|overflow)|wine client error|Assertion .* failed'

seen=$(mktemp -d)
trap 'rm -rf "$seen"' EXIT
mkfifo "$seen/out" "$seen/err"
tee "$seen/out.txt" <"$seen/out" &
out_copy=$!
tee "$seen/err.txt" <"$seen/err" >&2 &
err_copy=$!

# In the background so that a signal to this script (a test stopping its agent) reaches the program;
# standard input is passed on explicitly, as a background command would otherwise read /dev/null.
wine "$@" <&0 >"$seen/out" 2>"$seen/err" &
program=$!
for signal in INT TERM HUP; do
  trap 'kill -'$signal' $program 2>/dev/null' $signal
done
status=0
wait $program || status=$?
while kill -0 $program 2>/dev/null; do  # a trapped signal ends the first wait early
  wait $program
  status=$?
done

# The report is on the pipes once the program has ended; they close when the last process holding them
# (a program it started and left running, for one) lets go. Waited for a while, not for ever.
for _ in $(seq 100); do
  kill -0 $out_copy 2>/dev/null || kill -0 $err_copy 2>/dev/null || break
  sleep 0.05
done

if report=$(cat "$seen/out.txt" "$seen/err.txt" | grep -Ea -m1 "$crash"); then
  echo "wine-run.sh: wine reported a crash of $1: $report" >&2
  [ -z "${WINE_CRASH_LOG:-}" ] || echo "$1: $report" >>"$WINE_CRASH_LOG"
  [ "$status" = 0 ] || [ "$status" = 77 ] && status=1
fi
exit "$status"
