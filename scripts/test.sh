#!/usr/bin/env bash
# Builds and runs every test: a normal build, an AddressSanitizer + UndefinedBehaviorSanitizer build,
# a short run of every fuzz target, and a ThreadSanitizer build of the unit and HTTP suite. Installs
# what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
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

build() {  # build DIR [cmake args...]
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

echo "== normal build"
build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The benchmark programs are left out of the default build; built here by their own targets, so a change
# that breaks one fails the suite instead of the next person who measures.
cmake --build build -j"$jobs" --target peer_account_bench interfaces_bench oui_import_bench registry_bench \
  ping_sweep_bench
run_ctest build -j"$jobs" --timeout 600

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
build build-asan -DCMAKE_BUILD_TYPE=Debug -DQF_SANITIZE=address,undefined
run_ctest build-asan -j"$jobs" --timeout 900 -LE nosan

# Each parser's fuzz target for a few seconds on its checked-in corpus: a regression test of every input
# that ever found something, and a short search for new ones.
echo "== Fuzz targets (libFuzzer, ASan + UBSan)"
start=$(date +%s)
scripts/fuzz.sh 5
echo "== Fuzz part: $(($(date +%s) - start)) s"

# Every test of the suite runs under it: most of them run the server's threads, not only those whose
# names say so.
echo "== ThreadSanitizer build (unit and HTTP suite)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DQF_SANITIZE=thread >/dev/null
cmake --build build-tsan -j"$jobs" --target agent_tests
run_ctest build-tsan -j"$jobs" --timeout 900 -L unit

echo "== Windows cross-build (MinGW-w64): unit tests, and the lab scan and echo test under Wine"
# The unit tests' wine prefix stays in the build folder and is reused; its server is stopped at the end
# (it would linger otherwise). The lab tests keep a prefix of their own there.
export WINEPREFIX=$PWD/build-win/wine-prefix WINEDEBUG=-all
trap wine_server_stop EXIT
start=$(date +%s)
build build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
run_ctest build-win -j"$jobs" --timeout 900 -LE lab
run_ctest build-win --timeout 900 -L lab
echo "== Windows part: $(($(date +%s) - start)) s"

# The two packages into dist/ (both trees are built: this only packs). Their install tests ran with
# each tree's tests above (label "package").
echo "== packages"
start=$(date +%s)
JOBS=$jobs scripts/package.sh
echo "== packages: $(($(date +%s) - start)) s"
