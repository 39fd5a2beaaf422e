#!/usr/bin/env bash
# Each source compiled alone (syntax and template instantiation, no code generation), never in a batch
# as the builds compile them, so that a file that misses an include fails here.
#   windows: every source outside the POSIX side of the platform layer must compile unchanged for Windows
#            x86-64, with the MinGW-w64 cross compiler and the Windows build's definitions; skips (77)
#            where the cross compiler is not installed.
#   posix:   the POSIX side of the platform layer, with the host's compiler.
# Usage: portable_sources.sh SOURCE_DIR windows|posix
set -uo pipefail
src=$1/src
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flags=(-std=c++20 -fsyntax-only -Wall -I "$src" -DQF_SITE_DOMAIN='"quillfen.fr"' -DBOOST_ASIO_NO_DEPRECATED)
case ${2:-windows} in
  windows)
    cxx=x86_64-w64-mingw32-g++-posix
    command -v "$cxx" >/dev/null || { echo "skipped: $cxx not installed"; exit 77; }
    # The cross compiler's own include path holds no Boost; the headers are the same for every target.
    ln -s /usr/include/boost "$work/boost"
    flags+=(-isystem "$work" -D_WIN32_WINNT=0x0A00 -DWIN32_LEAN_AND_MEAN -DNOMINMAX -DUNICODE -D_UNICODE
      -DQF_PLATFORM_TEXT='"windows/amd64"')
    what="for Windows"
    files=(-not -path '*/platform/posix/*')
    ;;
  posix)
    cxx=${CXX:-g++}
    flags+=(-DQF_PLATFORM_TEXT='"linux/amd64"')
    what="alone on this system"
    files=(-path '*/platform/posix/*')
    ;;
  *) echo "usage: $0 SOURCE_DIR windows|posix" >&2; exit 2 ;;
esac

compile() {  # compile FILE: its errors in $work/out/ when it does not compile
  local out
  out=$(nice "$cxx" "${flags[@]}" "$1" 2>&1) && return
  { echo "FAIL ${1#"$src"/}"; echo "$out" | head -20; } >"$work/out/${1//\//_}.fail"
}
mkdir "$work/out"

# One compiler per core, niced: the tests that run beside this one keep the processors they ask for, and
# it takes the time they leave.
running=0
while IFS= read -r -d '' f; do
  if [ "$running" -ge "$(nproc)" ]; then
    wait -n
    running=$((running - 1))
  fi
  compile "$f" &
  running=$((running + 1))
done < <(find "$src" -name '*.cpp' "${files[@]}" -print0 | sort -z)
wait
failed=$(find "$work/out" -name '*.fail' | wc -l)
[ "$failed" = 0 ] || cat "$work/out"/*.fail
echo "$failed sources do not compile $what"
[ "$failed" = 0 ]
