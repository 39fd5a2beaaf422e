#!/usr/bin/env bash
# Soak of the real agent in the lab (tests/lab/lab.sh), as root: SCANS scans of the lab's /24 back to
# back, quick and deep mixed, with label calls and device lists in parallel; prints the agent's RSS,
# descriptors and threads (first, peak, last) and checks every scan and devices.json (bench/soak.py).
#   bench/soak.sh AGENT_BINARY [SCANS]        (300 by default; about 3 s a scan)
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/tests/support/namespaces.sh"
in_lab_session qfs 2,5p "$0" "$@"
exec "$LAB" exec agent /usr/bin/python3 "$here/bench/soak.py" "$(readlink -f "$1")" "${2:-300}"
