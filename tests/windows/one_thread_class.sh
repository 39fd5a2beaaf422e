#!/usr/bin/env bash
# Fails when one program holds both Boost.Asio's Windows thread class and its POSIX one: its files then
# disagreed on which one Boost uses, and the linker mixed their inline functions (see CMakeLists.txt).
# Usage: one_thread_class.sh NM PROGRAM.exe...
set -uo pipefail
nm=$1
shift
rc=0
for exe in "$@"; do
  if ! syms=$("$nm" -C "$exe"); then
    echo "cannot read the symbols of $exe"
    rc=1
    continue
  fi
  win=$(grep -c 'boost::asio::detail::win_thread' <<<"$syms")
  posix=$(grep -c 'boost::asio::detail::posix_thread' <<<"$syms")
  echo "$(basename "$exe"): Windows thread class $win symbols, POSIX thread class $posix"
  if [ "$win" -gt 0 ] && [ "$posix" -gt 0 ]; then rc=1; fi
done
exit $rc
