# Sourced by the shell tests: named checks, their count, and waiting for a condition.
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
# The last line of a test: how many checks failed, and its status.
finish() {
  echo "$failures failed"
  [ "$failures" = 0 ]
}
