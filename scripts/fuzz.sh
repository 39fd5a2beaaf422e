#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, ASan + UBSan) in build-fuzz and runs each for SECONDS
# (default 5) on a copy of its checked-in corpus; new inputs go to build-fuzz/fuzz-work, not into the
# corpus, unless --merge is given. Exits non-zero on any finding (crash, sanitizer report, leak,
# time-out, memory limit, failed differential check); the finding's input is kept under
# build-fuzz/fuzz-work/<target>/. Prints the executions of each target at the end.
# Usage: scripts/fuzz.sh [--merge] [SECONDS] [TARGET...]   (TARGET as in fuzz/corpus, e.g. oui_csv)
set -euo pipefail
cd "$(dirname "$0")/.."
merge=0
if [ "${1:-}" = --merge ]; then merge=1; shift; fi
seconds=${1:-5}
shift || true
scripts/install-deps.sh fuzz

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build=build-fuzz
scripts/configure.sh fuzz >/dev/null
nice cmake --build --preset fuzz -j"$(nproc)" >/dev/null

targets=("$@")
if [ ${#targets[@]} = 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

work=$build/fuzz-work
# One target per core at a time, each for its full time: a target is one process on one core.
run_target() {  # run_target TARGET: its row in $work/TARGET/row, non-zero on a finding
  local t=$1 bin=$build/fuzz/$1_fuzz dir=$work/$1 rc=0 runs outcome
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/findings" "$dir/tmp"
  cp fuzz/corpus/"$t"/* "$dir/corpus/"
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$dir/findings/")
  [ -e fuzz/dict/"$t".dict ] && args+=(-dict=fuzz/dict/"$t".dict)
  TMPDIR=$dir/tmp nice "$bin" "${args[@]}" "$dir/corpus" >"$dir/log" 2>&1 || rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  if [ "$rc" != 0 ]; then
    outcome="FINDING (exit $rc): $(ls "$dir/findings" | head -1)"
    { echo "== $t: finding; last lines of $dir/log:"; tail -30 "$dir/log"; } >&2
  else
    outcome=ok
    [ "$merge" = 0 ] || nice "$bin" -merge=1 fuzz/corpus/"$t" "$dir/corpus" >>"$dir/log" 2>&1
  fi
  printf '%-14s %8s s %12s  %s\n' "$t" "$seconds" "${runs:-?}" "$outcome" >"$dir/row"
  [ "$rc" = 0 ]
}

for t in "${targets[@]}"; do
  [ -x "$build/fuzz/${t}_fuzz" ] || { echo "no fuzz target $t" >&2; exit 2; }
done
failed=0
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$(nproc)" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done

printf '\n%-14s %10s %12s  %s\n' target time executions outcome
for t in "${targets[@]}"; do cat "$work/$t/row"; done
exit $failed
