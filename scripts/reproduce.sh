#!/usr/bin/env bash
# Checks that the packages in dist/ are what this commit's sources build: builds both packages a second
# time, from a copy of the commit in a temporary folder, without the compiler cache, and compares the
# SHA-256 of each with dist/ (and of the two Windows programs with build-win/, when it holds them). A
# signed release is compared through the unsigned setup packed beside it (dist/unsigned/). Exits non-zero
# on any difference.
# Usage: scripts/reproduce.sh   (after scripts/package.sh, on a clean checkout of the released commit)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  echo "warning: the checkout has changes that are not committed; the rebuild takes the commit alone" >&2
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
# The second build must not take objects from the first.
export CCACHE_DISABLE=1
work=$(mktemp -d /tmp/qf-reproduce.XXXXXX)
trap 'rm -rf "$work"' EXIT
start=$(date +%s)
git archive --format=tar HEAD | tar -x -C "$work"
mkdir -p "$work/dist"

# The presets of scripts/package.sh, in the copy.
pack() {  # pack PRESET GENERATOR TARGETS
  local preset=$1 generator=$2 targets=$3 dir
  dir=$(scripts/configure.sh "$preset" "$work" -DQF_BUILD_TESTS=OFF)
  cmake --build "$dir" -j"$jobs" --target $targets >/dev/null
  (cd "$dir" && cpack -G "$generator" -B "$work/pack-$generator" >"$work/$generator.log") || {
    cat "$work/$generator.log"
    return 1
  }
}
pack normal DEB quillfen-agent
pack win NSIS "quillfen-agent quillfen-supervisor"

sha() { sha256sum "$1" | cut -d' ' -f1; }
# The setup as it was packed before any signing: a signed release keeps it in dist/unsigned/.
unsigned() {
  local name=$1
  if [ -f "dist/unsigned/$name" ]; then
    echo "dist/unsigned/$name"
  else
    echo "dist/$name"
  fi
}
failed=0
compare() {  # compare NAME FIRST SECOND
  local a b
  a=$(sha "$2")
  b=$(sha "$3")
  if [ "$a" = "$b" ]; then
    echo "same       $a  $1"
  else
    echo "DIFFERENT  $a  $1 (first build)"
    echo "           $b  $1 (rebuild)"
    failed=1
  fi
}
for f in "$work"/pack-DEB/*.deb; do compare "$(basename "$f")" "dist/$(basename "$f")" "$f"; done
for f in "$work"/pack-NSIS/*-setup.exe; do
  compare "$(basename "$f")" "$(unsigned "$(basename "$f")")" "$f"
done
for p in quillfen-agent.exe quillfen-supervisor.exe; do
  [ ! -f "build-win/$p" ] || compare "$p" "build-win/$p" "$work/build-win/$p"
done
echo "rebuild and comparison: $(($(date +%s) - start)) s"
exit $failed
