#!/usr/bin/env bash
# Cross-builds the agent and its unit tests for Windows x86-64 with MinGW-w64, runs the tests under
# wine, then starts quillfen-agent.exe under wine inside a network namespace of its own (only lo, no
# route anywhere) and asks it for /api/status with Linux curl. Installs what it needs first.
# Usage: scripts/windows-build.sh [BUILD_DIR]   (default build-win; the smoke run needs root)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win}
jobs=${JOBS:-2}

# The -posix compiler by name, never the mingw-w64 meta packages: they switch the default compiler to
# the win32 thread model and pull in the 32-bit toolchain.
need=()
for p in g++-mingw-w64-x86-64-posix wine wine64 libboost1.81-dev googletest cmake curl iproute2; do
  dpkg-query -W -f '${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

# Wine keeps a prefix of about 700 MB and its socket folders; both stay in the build folder and /tmp,
# never in the user's home.
export WINEPREFIX=$PWD/$build/wine-prefix
export WINEDEBUG=-all
export HOME=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$HOME"' EXIT

start=$(date +%s)
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
nice cmake --build "$build" -j"$jobs"
echo "== build: $(($(date +%s) - start)) s; quillfen-agent.exe $(stat -c %s "$build/quillfen-agent.exe") bytes"

echo "== unit tests under wine"
ctest --test-dir "$build" -j"$jobs" --output-on-failure --timeout 300
# The server started for the tests lives in this namespace; the smoke run needs one started in its own.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

if [ "$(id -u)" != 0 ]; then
  echo "== smoke run skipped: a network namespace needs root"
  exit 0
fi
echo "== quillfen-agent.exe under wine in a private network namespace"
ns=qf-win-$$
ip netns add "$ns"
ip -n "$ns" link set lo up
log=$build/agent-smoke.log
cleanup() {
  ip netns exec "$ns" env WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true
  for p in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$p" 2>/dev/null || true; done
  ip netns del "$ns" 2>/dev/null || true
  rm -rf "$HOME"
}
trap cleanup EXIT
ip netns exec "$ns" env HOME="$HOME" WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all \
  setsid wine "$build/quillfen-agent.exe" </dev/null >"$log" 2>&1 &
agent=$!
start=$(date +%s%N)
status=
for _ in $(seq 1 300); do
  status=$(ip netns exec "$ns" curl -s --max-time 2 http://127.0.0.1:51337/api/status || true)
  [ -n "$status" ] && break
  sleep 0.2
done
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
