#!/bin/sh
# Runs a Windows program under wine for ctest. The wine server is started once per prefix, detached
# from the caller's output (ctest would otherwise wait for it and its services to exit).
: "${WINEPREFIX:?set WINEPREFIX to the wine prefix to use}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"  # no Mono or Gecko installers
mkdir -p "$WINEPREFIX"
(
  flock 9
  if ! wineserver -k0 2>/dev/null; then  # signal 0: succeeds only when a server runs for the prefix
    setsid wineserver -p"${WINE_PERSIST:-120}" </dev/null >/dev/null 2>&1 9>&-
    setsid wine wineboot </dev/null >/dev/null 2>&1 9>&-
  fi
) 9>"$WINEPREFIX/.wine-run.lock"
exec wine "$@"
