#!/usr/bin/env bash
# The developer's loop: builds the unit and HTTP test program (preset "quick": Debug, every file
# compiled on its own, so a touched file is the only one compiled again) and runs the unit, HTTP and
# layout tests, without root. The tests that need root, network namespaces, the cross compiler, Wine or
# a browser are left out by label; the last line says how many. scripts/test.sh runs them all.
# Usage: scripts/quick.sh [ctest args...]   (e.g. -R Guard to run some tests only)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v ninja >/dev/null || scripts/install-deps.sh build
start=$(date +%s)
scripts/configure.sh quick >/dev/null
cmake --build --preset quick -j"$(nproc)"
built=$(date +%s)
rc=0
ctest --preset quick -j"$(nproc)" "$@" || rc=$?
all=$(ctest --test-dir build-quick -N | sed -n 's/^Total Tests: //p')
chosen=$(ctest --preset quick -N | sed -n 's/^Total Tests: //p')
echo "== quick loop: build $((built - start)) s, tests $(($(date +%s) - built)) s; left out $((all - chosen)) of" \
  "$all tests (root, namespaces, cross-build, Wine, browser: scripts/test.sh runs them)"
exit $rc
