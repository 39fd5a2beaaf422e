#!/usr/bin/env bash
# Sourced by the shell tests, benchmarks and scripts that run the agent or Wine in a network namespace of
# their own: the namespace and its teardown, waiting for the agent's status reply there, and a Wine
# server inside it. Run as a program it runs one of its functions, for the Python tests:
#   tests/support/namespaces.sh FUNCTION [ARGS...]

qf_support_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# ns_private NAME WHAT: `ns`, a network namespace named NAME with loopback up and no route anywhere, and
# `tmp`, a scratch folder (kept when the caller made one). Skips (exit 77) unless root, naming WHAT
# needs it, and where no namespace can be made. At exit the caller's `before_teardown` runs, then every
# process left in the namespace is killed and the namespace and `tmp` are removed.
ns_private() {
  [ "$(id -u)" = 0 ] || { echo "SKIP: $2 needs root for a network namespace"; exit 77; }
  ns=$1
  ip netns add "$ns" 2>/dev/null || { echo "SKIP: cannot create a network namespace here"; exit 77; }
  tmp=${tmp:-$(mktemp -d)}
  trap ns_teardown EXIT
  ip -n "$ns" link set lo up
}

# Every step may fail (the caller may run under set -e): the rest is done all the same.
ns_teardown() {
  if declare -F before_teardown >/dev/null; then before_teardown || true; fi
  local p
  for p in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$p" 2>/dev/null || true; done
  ip netns del "$ns" 2>/dev/null || true
  rm -rf "$tmp"
}

# in_ns COMMAND...: COMMAND inside the namespace. A caller whose agent runs elsewhere (in the lab)
# defines its own before it asks the agent anything.
in_ns() { ip netns exec "$ns" "$@"; }

qf_status_url=http://127.0.0.1:51337/api/status
# agent_status: the agent's status reply, or nothing while it does not answer.
agent_status() { in_ns curl -s --max-time 3 "$qf_status_url"; }

# agent_wait SECONDS [PID]: waits until the agent answers GET /api/status; fails once SECONDS have
# passed, or at once when PID, the agent, has ended.
agent_wait() {
  local until=$((SECONDS + $1)) pid=${2:-}
  until in_ns curl -s -o /dev/null --max-time 1 "$qf_status_url"; do
    [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || return 1
    [ "$SECONDS" -lt "$until" ] || return 1
    sleep 0.05
  done
}

# in_lab_session PREFIX LINES SCRIPT [ARGS...]: unless it runs in one already, runs SCRIPT again inside a
# session of the lab (tests/lab/lab.sh brings the lab up around it and down after it), its namespaces
# named with PREFIX unless NSLAB_PREFIX says otherwise, and ends with its status. Without ARGS it prints
# SCRIPT's usage, its LINES (a sed range), instead.
in_lab_session() {
  [ -z "${QFLAB_SESSION:-}" ] || return 0
  local prefix=$1 lines=$2 script
  script=$(readlink -f "$3")
  shift 3
  [ "$(id -u)" = 0 ] || { echo "skipped: the lab needs root"; exit 77; }
  [ $# -ge 1 ] || { sed -n "$lines" "$script"; exit 2; }
  NSLAB_PREFIX=${NSLAB_PREFIX:-$prefix} exec "$qf_support_dir/../lab/lab.sh" session "$script" "$@"
}

# Wine does its network work in its server's namespace: a program that must reach a namespace's
# network runs under a server started inside it. Each function below takes the command that runs
# there (in_ns, the lab's exec, or nothing for this namespace); the prefix is $WINEPREFIX as that
# command sees it.

# wine_server_running [RUNNER...]: whether a server runs for the prefix (signal 0 only asks).
wine_server_running() { "$@" wineserver -k0 2>/dev/null; }

# wine_server_start [RUNNER...]: starts one, detached from the caller's output and locks (a test runner
# would wait for it), lingering WINE_PERSIST seconds when idle; makes the prefix on its first use.
wine_server_start() {
  "$@" setsid wineserver -p"${WINE_PERSIST:-60}" </dev/null >/dev/null 2>&1 9>&-
  "$@" setsid wine wineboot </dev/null >/dev/null 2>&1 9>&-
}

# wine_server_own [RUNNER...]: starts one, but refuses (status 1) where one runs already: it may run
# outside the namespace, and the programs would then do their network work there.
wine_server_own() {
  if wine_server_running "$@"; then
    echo "a wine server already runs for ${WINEPREFIX:-the prefix}, maybe outside this namespace" >&2
    return 1
  fi
  wine_server_start "$@"
}

# wine_server_stop [RUNNER...]: stops it and waits until it has gone.
wine_server_stop() {
  "$@" wineserver -k 2>/dev/null || true
  "$@" wineserver -w 2>/dev/null || true
}

# wine_user_folders: `appdata` and `local_appdata`, the prefix's %APPDATA% and %LOCALAPPDATA% as Linux
# paths, asked of Wine through the caller's `wine_ns` (its runner inside the namespace); fails when Wine
# does not tell them.
wine_user_folders() {
  unix_path() { in_ns winepath -u "$(wine_ns cmd /c echo "$1" 2>/dev/null | tr -d '\r')" 2>/dev/null; }
  appdata=$(unix_path '%APPDATA%')
  local_appdata=$(unix_path '%LOCALAPPDATA%')
  [ -d "$appdata" ] && [ -d "$local_appdata" ] || {
    echo "cannot find the prefix's AppData folders"
    return 1
  }
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  "$@"
fi
