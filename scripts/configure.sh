#!/usr/bin/env bash
# Configures the build folder of one of CMakePresets.json's configurations. A folder left by an older
# checkout with another generator is configured afresh (CMake refuses to switch generators in place);
# its objects go with it. Prints the folder.
# Usage: scripts/configure.sh PRESET [SOURCE_DIR] [cmake args...]
set -euo pipefail
preset=$1
src=${2:-$(cd "$(dirname "$0")/.." && pwd)}
shift $(($# >= 2 ? 2 : 1))
case $preset in
  normal) dir=$src/build ;;
  *) dir=$src/build-$preset ;;
esac
if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
  rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
(cd "$src" && cmake --preset "$preset" "$@" >/dev/null)
echo "$dir"
