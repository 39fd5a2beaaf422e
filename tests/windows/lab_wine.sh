#!/usr/bin/env bash
# Runs a Windows program under Wine inside the lab namespace this script runs in (through
# "lab.sh exec agent"): Wine does its network work in its server's namespace, so a server for the
# prefix is started here first and stopped at the end. The neighbour table is emptied first.
# Usage: lab_wine.sh WINEPREFIX PROGRAM.exe [ARGS...]
set -uo pipefail
prefix=$(readlink -f "$1"); shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= HOME=${HOME:-/tmp}
source "$(dirname "$0")/../support/namespaces.sh"
mkdir -p "$prefix"
wine_server_own || exit 1
trap wine_server_stop EXIT
ip neigh flush dev lan0
# Through the runner every Windows test uses: it fails a run that Wine reports a crash of.
"$(dirname "$0")/../../cmake/wine-run.sh" "$@"
