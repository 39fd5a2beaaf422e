#!/usr/bin/env bash
# Runs browser test files with node's test runner; exits 77 (skipped) where this machine cannot run them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "the tests make network namespaces, which needs root"
[ -x "${QF_CHROMIUM:-/usr/bin/chromium}" ] || skip "no Chromium at ${QF_CHROMIUM:-/usr/bin/chromium}"
command -v node >/dev/null || skip "no node"
[ -d "$here/node_modules/playwright-core" ] || skip "playwright-core is not installed (scripts/install-deps.sh test)"
command -v ip >/dev/null || skip "no ip command (iproute2)"
cd "$here"
# With QF_LAB set the tests run inside a session of the lab, which holds its lock and takes it down after.
if [ -n "${QF_LAB:-}" ]; then
  [ -x "$QF_LAB" ] || skip "no lab script at $QF_LAB"
  exec "$QF_LAB" session node --test "$@"
fi
exec node --test "$@"
