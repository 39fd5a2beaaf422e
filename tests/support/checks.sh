# Shared by the package tests (sourced): a namespace of the test's own, its teardown, and the checks.
# The sourcing script sets `ns` and `tmp` first and may define `before_teardown`.

ip netns add "$ns" 2>/dev/null || { echo "SKIP: cannot create a network namespace here"; exit 77; }
teardown() {
  declare -F before_teardown >/dev/null && before_teardown
  for p in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$p" 2>/dev/null; done
  ip netns del "$ns" 2>/dev/null
  rm -rf "$tmp"
}
trap teardown EXIT
in_ns() { ip netns exec "$ns" "$@"; }
in_ns ip link set lo up

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
check() {  # check WHAT COMMAND...
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
has() { grep -q "$1" <<<"$2"; }
# Waits up to $1 seconds for a command to succeed.
wait_for() {
  local until=$((SECONDS + $1)); shift
  while [ "$SECONDS" -lt "$until" ]; do "$@" && return 0; sleep 0.25; done
  "$@"
}
status() { in_ns curl -s --max-time 3 http://127.0.0.1:51337/api/status; }
finish() {
  echo "$failures failed"
  [ "$failures" = 0 ]
}
