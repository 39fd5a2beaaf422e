#!/usr/bin/env bash
# Scan benchmark in the lab (tests/lab/lab.sh), as root, in one run: quick and deep scans of the lab's
# /24 by the real agent beside the floor that the waits impose, nmap -sn and arp-scan on the same /24
# (time and hosts found, each from a cold neighbour cache), the two ways of pinging, and the agent's
# CPU time and peak memory. Prints figures; asserts nothing.
#   bench/scan_lab.sh AGENT_BINARY [PING_SWEEP_BENCH] [RUNS]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${QFLAB_SESSION:-}" ]; then
  [ "$(id -u)" = 0 ] || { echo "skipped: the lab needs root"; exit 77; }
  [ $# -ge 1 ] || { sed -n '2,7p' "$0"; exit 2; }
  NSLAB_PREFIX=${NSLAB_PREFIX:-qfb} exec "$here/tests/lab/lab.sh" session "$(readlink -f "$0")" "$@"
fi

AGENT=$(readlink -f "$1")
SWEEP=${2:+$(readlink -f "$2")}
RUNS=${3:-5}
PY=/usr/bin/python3
NET=10.77.0
LAB_DEVICES="$NET.1 $NET.10 $NET.20 $NET.30 $NET.40 $NET.50 $NET.60"
lx() { "$LAB" exec agent "$@"; }
work=$(mktemp -d /tmp/qf-scanbench.XXXXXX)
agent_pid=
cleanup() { [ -n "$agent_pid" ] && kill "$agent_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# A fresh home with the lab's makers in a recent vendor table: the agent imports nothing at start.
data=$work/.config/Quillfen/NetworkAgent
$PY -c "import sys; sys.path.insert(0, '$here/tests/lab'); import scan_e2e as e
rows, _ = e.vendor_rows(); e.write_vendors('$data', rows)" || exit 1
setsid "$LAB" exec agent env -i HOME="$work" XDG_CONFIG_HOME="$work/.config" PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  "$AGENT" >"$work/agent.log" 2>&1 </dev/null &
agent_pid=$!
for _ in $(seq 100); do lx curl -sf -o /dev/null http://127.0.0.1:51337/api/status && break; sleep 0.1; done
lx curl -sf -o /dev/null http://127.0.0.1:51337/api/status || { echo "agent did not start"; cat "$work/agent.log"; exit 1; }

ticks() { awk '{print $14 + $15}' "/proc/$agent_pid/stat"; }
status_kb() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$agent_pid/status"; }
rss_idle=$(status_kb VmRSS)
hz=$(getconf CLK_TCK)

# scan KIND BODY: one scan from a cold neighbour cache; appends "kind wall_s duration_ms cpu_ms found missing"
scan() {
  local kind=$1 body=$2 t0 t1 wall c0 c1
  lx ip neigh flush dev lan0
  c0=$(ticks)
  wall=$(lx curl -s -o "$work/reply.json" -w '%{time_total}' -X POST -H 'Content-Type: application/json' \
    -d "$body" http://127.0.0.1:51337/api/scan)
  c1=$(ticks)
  $PY - "$work/reply.json" "$kind" "$wall" "$(( (c1 - c0) * 1000 / hz ))" "$LAB_DEVICES" >>"$work/scans.tsv" <<'PY'
import json, sys
reply, kind, wall, cpu, want = json.load(open(sys.argv[1])), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5].split()
ips = [d["ip"] for d in reply["devices"]]
print(kind, wall, reply["durationMs"], cpu, len(ips), ",".join(sorted(set(want) - set(ips))) or "-", sep="\t")
PY
}
: >"$work/scans.tsv"
for _ in $(seq "$RUNS"); do scan quick '{"cidr":"10.77.0.0/24"}'; done
for _ in $(seq "$RUNS"); do scan deep '{"cidr":"10.77.0.0/24","deep":true}'; done
rss_peak=$(status_kb VmHWM)

# peers: "tool wall_s hosts_found"
: >"$work/peers.tsv"
peer() {
  local name=$1; shift
  lx ip neigh flush dev lan0
  local t0=$EPOCHREALTIME out
  out=$(lx "$@" 2>&1)
  local wall; wall=$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN{printf "%.3f", b-a}')
  local found
  case $name in
    nmap*) found=$(grep -c '^Nmap scan report' <<<"$out") ;;
    arp-scan) found=$(grep -cE "^$NET\.[0-9]+\s" <<<"$out") ;;
  esac
  printf '%s\t%s\t%s\n' "$name" "$wall" "$found" >>"$work/peers.tsv"
}
for _ in $(seq "$RUNS"); do
  command -v nmap >/dev/null && peer "nmap -sn" nmap -sn "$NET.0/24"
  command -v arp-scan >/dev/null && peer arp-scan arp-scan -I lan0 "$NET.0/24"
done

$PY - "$work/scans.tsv" "$work/peers.tsv" "$RUNS" "$rss_idle" "$rss_peak" <<'PY'
import math, statistics as st, sys
scans = [l.rstrip("\n").split("\t") for l in open(sys.argv[1]) if l.strip()]
peers = [l.rstrip("\n").split("\t") for l in open(sys.argv[2]) if l.strip()]
runs, rss_idle, rss_peak = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
floor = math.ceil(254 / 64) * 0.350 + 1.3
print(f"Scan of 10.77.0.0/24 in the lab, {runs} runs each, cold neighbour cache; 7 lab devices (the agent's own included)")
print(f"floor of the waits: ceil(254/64) x 350 ms sweep + 1.3 s SSDP = {floor:.3f} s")
for kind in ("quick", "deep"):
    rows = [r for r in scans if r[0] == kind]
    if not rows:
        continue
    dur = [int(r[2]) / 1000 for r in rows]
    wall = [float(r[1]) for r in rows]
    cpu = [int(r[3]) for r in rows]
    med = st.median(dur)
    print(f"{kind:6} scan  median {med:.3f} s (min {min(dur):.3f}, max {max(dur):.3f}; HTTP round trip median "
          f"{st.median(wall):.3f} s) = {med / floor:.3f} x floor; devices per run {' '.join(r[4] for r in rows)}; "
          f"missing: {' '.join(r[5] for r in rows)}; agent CPU per scan median {st.median(cpu)} ms")
for tool in dict.fromkeys(p[0] for p in peers):
    rows = [p for p in peers if p[0] == tool]
    t = [float(p[1]) for p in rows]
    print(f"{tool:11} median {st.median(t):.3f} s (min {min(t):.3f}, max {max(t):.3f}); hosts found per run "
          f"{' '.join(p[2] for p in rows)}")
print(f"agent memory: {rss_idle / 1024:.1f} MiB resident when idle, {rss_peak / 1024:.1f} MiB peak over all scans")
PY
if [ -n "$SWEEP" ]; then
  echo "ping sweeps of the /24 (254 addresses, 64 in flight, 350 ms wait):"
  lx "$SWEEP" "$RUNS" | sed 's/^/  /'
fi
