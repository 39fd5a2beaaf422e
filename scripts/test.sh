#!/usr/bin/env bash
# Builds and runs every test: a normal build, an AddressSanitizer + UndefinedBehaviorSanitizer build,
# a short run of every fuzz target, a ThreadSanitizer build of the unit and HTTP suite, the Windows
# cross-build under Wine, and the packages. Installs what it needs first. Each configuration is one of
# CMakePresets.json's; the last lines give each stage's time.
set -euo pipefail
cd "$(dirname "$0")/.."
run_start=$(date +%s)
stages=()
stage_start=$run_start
stage() {  # stage NAME: closes the stage before (its time joins the summary) and opens NAME
  local now
  now=$(date +%s)
  [ -z "${stage_name:-}" ] || stages+=("$(printf '%-44s %5d s' "$stage_name" $((now - stage_start)))")
  stage_name=$1
  stage_start=$now
  [ "$1" = end ] || echo "== $1"
}
summary() {
  stage end
  echo "== stage times"
  printf '%s\n' "${stages[@]}"
  printf '%-44s %5d s\n' "whole run" $(($(date +%s) - run_start))
}

# What building needs comes first; the normal tree is built while the rest is installed.
stage "packages needed to build"
scripts/install-deps.sh suite-build
source tests/support/namespaces.sh
jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# ctest on a build folder with the suite's rules: selecting no test is an error (a renamed label must
# not turn a stage green with nothing run), and in CI (CI=true) a skipped test is one too. Every skip
# of the suite is for a machine that lacks something (root, a namespace, a tool that install-deps.sh
# installs, the cross compiler): the CI machine lacks none of them, so a skip there is a test not run.
run_ctest() {  # run_ctest DIR [ctest args...]
  local dir=$1; shift
  local results=$PWD/$dir/ctest-results.xml
  rm -f "$results"
  ctest --test-dir "$dir" --no-tests=error --output-junit "$results" "$@" || return
  if [ "${CI:-}" = true ]; then
    local skipped
    skipped=$(sed -n 's/.*<testcase name="\([^"]*\)".*status="notrun".*/\1/p' "$results")
    if [ -n "$skipped" ]; then
      echo "== skipped in CI, where every test must run:" $skipped >&2
      return 1
    fi
  fi
}

build() {  # build PRESET [targets...]: the preset's folder, built whole or for the targets given
  local preset=$1; shift
  local targets=()
  [ $# = 0 ] || targets=(--target "$@")
  scripts/configure.sh "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs" "${targets[@]}"
}

# Builds in the background, one after another, while tests run in the foreground: a test stage leaves a
# core idle much of its time (its tests wait on the network, on timers and on each other's locks). The
# background builds are niced, so the tests beside them keep the processors they ask for. Each leaves
# its log, and a mark of success or failure with its time, in build-logs/.
logs=$PWD/build-logs
mkdir -p "$logs"
rm -f "$logs"/*
background_builds() {  # background_builds NICENESS "PRESET [targets...]"...
  local niceness=$1 job preset t0; shift
  for job in "$@"; do
    preset=${job%% *}
    t0=$(date +%s)
    if (renice -n "$niceness" -p $BASHPID >/dev/null && build $job) >"$logs/$preset.log" 2>&1; then
      echo $(($(date +%s) - t0)) >"$logs/$preset.ok"
    else
      touch "$logs/$preset.failed"
      return 1
    fi
  done
}
await_build() {  # await_build PRESET: waits for its background build; its log and the run end if it failed
  local t0
  t0=$(date +%s)
  until [ -e "$logs/$1.ok" ]; do
    if [ -e "$logs/$1.failed" ]; then
      tail -100 "$logs/$1.log"
      echo "== the $1 build failed (whole log: $logs/$1.log)" >&2
      exit 1
    fi
    if ! kill -0 "$builder" 2>/dev/null && [ ! -e "$logs/$1.ok" ]; then
      echo "== the background builds ended before the $1 build (log: $logs/$1.log)" >&2
      exit 1
    fi
    sleep 1
  done
  stages+=("$(printf '%-44s %5d s' "  $1 build, in the background" "$(cat "$logs/$1.ok")")")
  echo "== $1 build: $(cat "$logs/$1.ok") s in the background, $(($(date +%s) - t0)) s waited for"
}

builder=
stop_background() {
  [ -z "$builder" ] || pkill -TERM -g "$builder" 2>/dev/null || true
  [ -z "${WINEPREFIX:-}" ] || wine_server_stop
}
trap stop_background EXIT
set -m  # each background chain in a process group of its own, so that an early end stops its compilers
# The benchmark programs are left out of the default build; built here in the same call, so a change
# that breaks one fails the suite instead of the next person who measures.
stage "normal build, while the test packages are installed"
background_builds 0 "normal all peer_account_bench interfaces_bench oui_import_bench registry_bench ping_sweep_bench" &
builder=$!
scripts/install-deps.sh test
await_build normal

# The other trees are built one after another beside the tests, each before its tests need it. The
# ThreadSanitizer tree comes last and its tests after Wine's: the Windows stage waits on Wine and on the
# installer's timers far more than it computes, and that tree is built in the time it leaves.
background_builds 19 asan fuzz win "tsan agent_tests" &
builder=$!
set +m
stage "normal tests"
run_ctest build -j"$jobs" --timeout 600

stage "AddressSanitizer + UndefinedBehaviorSanitizer tests"
await_build asan
run_ctest build-asan -j"$jobs" --timeout 900 -LE nosan

# Each parser's fuzz target for a few seconds on its checked-in corpus: a regression test of every input
# that ever found something, and a short search for new ones.
stage "fuzz targets (libFuzzer, ASan + UBSan)"
await_build fuzz
scripts/fuzz.sh 5

# The unit tests' wine prefix stays in the build folder and is reused; its server is stopped at the end
# (it would linger otherwise). The lab tests keep a prefix of their own there.
export WINEPREFIX=$PWD/build-win/wine-prefix WINEDEBUG=-all
stage "Windows tests under Wine"
await_build win
run_ctest build-win -j"$jobs" --timeout 900 -LE lab
stage "Windows lab scan and echo under Wine"
run_ctest build-win --timeout 900 -L lab

# Every test of the suite runs under it: most of them run the server's threads, not only those whose
# names say so.
stage "ThreadSanitizer tests (unit and HTTP suite)"
await_build tsan
run_ctest build-tsan -j"$jobs" --timeout 900 -L unit

# The two packages into dist/ (both trees are built: this only packs). Their install tests ran with
# each tree's tests above (label "package").
stage "packages"
JOBS=$jobs scripts/package.sh
summary
