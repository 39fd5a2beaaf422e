#!/usr/bin/env bash
# Cross-builds the agent and its unit tests for Windows x86-64 with MinGW-w64, runs the tests under
# wine, then starts quillfen-agent.exe under wine inside a network namespace of its own (only lo, no
# route anywhere) and asks it for /api/status with Linux curl. Installs what it needs first.
# Usage: scripts/windows-build.sh   (builds in build-win, the preset "win"; the smoke run needs root)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-win
jobs=${JOBS:-2}

scripts/install-deps.sh windows
source tests/support/namespaces.sh

# Wine keeps a prefix of about 700 MB and its socket folders; both stay in the build folder and /tmp,
# never in the user's home.
export WINEPREFIX=$PWD/$build/wine-prefix
export WINEDEBUG=-all
tmp=$(mktemp -d)
export HOME=$tmp
trap 'wine_server_stop; rm -rf "$tmp"' EXIT

start=$(date +%s)
scripts/configure.sh win >/dev/null
nice cmake --build --preset win -j"$jobs"
echo "== build: $(($(date +%s) - start)) s; quillfen-agent.exe $(stat -c %s "$build/quillfen-agent.exe") bytes"

echo "== unit tests under wine"
ctest --test-dir "$build" -j"$jobs" --output-on-failure --timeout 300
# The server started for the tests lives in this namespace; the smoke run needs one started in its own.
wine_server_stop

if [ "$(id -u)" != 0 ]; then
  echo "== smoke run skipped: a network namespace needs root"
  exit 0
fi
echo "== quillfen-agent.exe under wine in a private network namespace"
ns_private qf-win-$$ "the smoke run"
before_teardown() { wine_server_stop in_ns; }
log=$build/agent-smoke.log
ip netns exec "$ns" env HOME="$HOME" WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all \
  setsid wine "$build/quillfen-agent.exe" </dev/null >"$log" 2>&1 &
agent=$!
start=$(date +%s%N)
agent_wait 60 || true
status=$(agent_status || true)
echo "first reply after $((($(date +%s%N) - start) / 1000000)) ms: $status"
echo "-- agent output:"
cat "$log"
# wine hands SIGINT to the program as Ctrl-C, which the agent treats as a request to stop.
kill -INT "$agent" 2>/dev/null || true
wait "$agent" 2>/dev/null || true
case $status in
  *'"platform":"windows/amd64"'*) echo "== smoke run passed" ;;
  *) echo "== smoke run FAILED"; exit 1 ;;
esac
