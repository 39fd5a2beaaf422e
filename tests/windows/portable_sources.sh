#!/usr/bin/env bash
# Every source outside the platform layer must compile unchanged for Windows x86-64, and so must the
# Windows side of the platform layer: each one is compiled (syntax and template instantiation, no code generation) by the MinGW-w64 cross compiler
# with the Windows build's definitions. Skips (77) where the cross compiler is not installed.
# Usage: portable_sources.sh SOURCE_DIR
set -uo pipefail
src=$1/src
cxx=x86_64-w64-mingw32-g++-posix
command -v "$cxx" >/dev/null || { echo "skipped: $cxx not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The cross compiler's own include path holds no Boost; the headers are the same for every target.
ln -s /usr/include/boost "$work/boost"

compile() {  # compile FILE: its errors in $work/out/<n>.fail when it does not compile
  local out
  out=$(nice "$cxx" -std=c++20 -fsyntax-only -Wall -I "$src" -isystem "$work" \
    -D_WIN32_WINNT=0x0A00 -DWIN32_LEAN_AND_MEAN -DNOMINMAX -DUNICODE -D_UNICODE \
    -DQF_SITE_DOMAIN='"quillfen.fr"' -DQF_PLATFORM_TEXT='"windows/amd64"' \
    -DBOOST_ASIO_NO_DEPRECATED "$1" 2>&1) && return
  { echo "FAIL ${1#"$src"/}"; echo "$out" | head -20; } >"$work/out/${1//\//_}.fail"
}
export -f compile
export cxx src work
mkdir "$work/out"

# Each file alone (never batched), one compiler per core, niced: the tests that run beside this one keep
# the processors they ask for, and it takes the time they leave.
find "$src" -name '*.cpp' -not -path '*/platform/posix/*' -print0 | sort -z |
  xargs -0 -n 1 -P "$(nproc)" bash -c 'compile "$1"' _
failed=$(find "$work/out" -name '*.fail' | wc -l)
[ "$failed" = 0 ] || cat "$work/out"/*.fail
echo "$failed sources do not compile for Windows"
[ "$failed" = 0 ]
