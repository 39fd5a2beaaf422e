#!/usr/bin/env bash
# Scan benchmark in the lab (tests/lab/lab.sh), as root, in one run: quick and deep scans of the lab's
# /24 by the real agent beside the floor that the waits impose, nmap -sn and arp-scan on the same /24
# (time and hosts found, each from a cold neighbour cache), the two ways of pinging, and the agent's
# CPU time and peak memory; its threads and resident memory once idle (IDLE_WAIT seconds after its start,
# and again after the scans, when the blocking pool's threads have ended); the same scans by the Windows
# agent under Wine when its .exe is given (its wine prefix, kept beside it, is made on the first run).
# Prints figures; asserts nothing.
#   bench/scan_lab.sh AGENT_BINARY [PING_SWEEP_BENCH] [RUNS] [WINDOWS_AGENT_EXE]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/tests/support/namespaces.sh"
in_lab_session qfb 2,7p "$0" "$@"

AGENT=$(readlink -f "$1")
SWEEP=${2:+$(readlink -f "$2")}
RUNS=${3:-5}
WINAGENT=${4:+$(readlink -f "$4")}
if [ -n "$WINAGENT" ] && [ ! -f "$WINAGENT" ]; then
  echo "no Windows agent at $4 (scripts/windows-build.sh builds it): the Linux agent alone"
  WINAGENT=
fi
PY=/usr/bin/python3
NET=10.77.0
LAB_DEVICES="$NET.1 $NET.10 $NET.20 $NET.30 $NET.40 $NET.50 $NET.60"
lx() { "$LAB" exec agent "$@"; }
in_ns() { lx "$@"; }  # the agent runs in the lab's agent namespace
work=$(mktemp -d /tmp/qf-scanbench.XXXXXX)
agent_pid=
wine_env=()
stop_agent() {
  if [ -n "$agent_pid" ]; then
    # Wine hands SIGINT to the program as Ctrl-C; a program that ignores it is killed after 5 s.
    kill -INT "$agent_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$agent_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$agent_pid" 2>/dev/null
    wait "$agent_pid" 2>/dev/null
  fi
  agent_pid=
  if [ ${#wine_env[@]} -gt 0 ]; then wine_server_stop lx env "${wine_env[@]}"; wine_env=(); fi
}
cleanup() { stop_agent; rm -rf "$work"; }
trap cleanup EXIT

# A fresh data folder with the lab's makers in a recent vendor table: the agent imports nothing at start.
write_vendors() {
  $PY -c "import sys; sys.path.insert(0, '$here/tests/lab'); import scan_e2e as e
rows, _ = e.vendor_rows(); e.write_vendors('$1', rows)" || exit 1
}

# start_agent NAME COMMAND...: runs COMMAND inside the lab's agent namespace and waits for its port.
start_agent() {
  local name=$1; shift
  setsid "$LAB" exec agent "$@" >"$work/$name.log" 2>&1 </dev/null &
  agent_pid=$!
  agent_wait 60 "$agent_pid" || { echo "$name agent did not start"; cat "$work/$name.log"; exit 1; }
}

start_linux() {
  write_vendors "$work/.config/Quillfen/NetworkAgent"
  start_agent linux env -i HOME="$work" XDG_CONFIG_HOME="$work/.config" PATH=/usr/sbin:/usr/bin:/sbin:/bin "$AGENT"
}

# Wine does its network work in its server's namespace: the server starts inside the lab first.
start_windows() {
  local prefix; prefix=$(dirname "$WINAGENT")/wine-lab-prefix
  wine_env=(-i HOME="$work" PATH=/usr/sbin:/usr/bin:/sbin:/bin WINEPREFIX="$prefix" WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml=)
  mkdir -p "$prefix"
  wine_server_own lx env "${wine_env[@]}" || { echo "Windows agent skipped"; wine_env=(); return 1; }
  local data=$prefix/drive_c/users/$(id -un)/AppData/Roaming/Quillfen
  rm -rf "$data"
  write_vendors "$data/NetworkAgent"
  start_agent windows env "${wine_env[@]}" wine "$WINAGENT"
}

ticks() { awk '{print $14 + $15}' "/proc/$agent_pid/stat"; }
status_kb() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$agent_pid/status"; }
# Under Wine the count is the Wine process's, its own service threads included.
threads() { ls "/proc/$agent_pid/task" | wc -l; }
thread_names() { cat "/proc/$agent_pid/task/"*/comm | sort | uniq -c | awk '{printf "%s%s x%s", s, $2, $1; s=", "}'; }
# The blocking pool ends a thread after 5 s without work.
IDLE_WAIT=${IDLE_WAIT:-8}
hz=$(getconf CLK_TCK)

# scan AGENT KIND BODY: one scan from a cold neighbour cache; appends
# "agent kind wall_s duration_ms cpu_ms found missing"
scan() {
  local who=$1 kind=$2 body=$3 wall c0 c1
  lx ip neigh flush dev lan0
  c0=$(ticks)
  wall=$(lx curl -s -o "$work/reply.json" -w '%{time_total}' -X POST -H 'Content-Type: application/json' \
    -d "$body" http://127.0.0.1:51337/api/scan)
  c1=$(ticks)
  $PY - "$work/reply.json" "$who" "$kind" "$wall" "$(( (c1 - c0) * 1000 / hz ))" "$LAB_DEVICES" >>"$work/scans.tsv" <<'PY'
import json, sys
reply, who, kind, wall, cpu, want = json.load(open(sys.argv[1])), *sys.argv[2:6], sys.argv[6].split()
ips = [d["ip"] for d in reply["devices"]]
macs = sum(1 for d in reply["devices"] if d.get("mac"))
print(who, kind, wall, reply["durationMs"], cpu, len(ips), ",".join(sorted(set(want) - set(ips))) or "-", macs, sep="\t")
PY
}
# scans AGENT: the quick then the deep runs; appends "agent rss_idle_kb rss_peak_kb threads_idle
# threads_after rss_after_kb thread_names_after" to memory.tsv
scans() {
  sleep "$IDLE_WAIT"
  local rss_idle threads_idle peak
  rss_idle=$(status_kb VmRSS)
  threads_idle=$(threads)
  for _ in $(seq "$RUNS"); do scan "$1" quick '{"cidr":"10.77.0.0/24"}'; done
  for _ in $(seq "$RUNS"); do scan "$1" deep '{"cidr":"10.77.0.0/24","deep":true}'; done
  peak=$(status_kb VmHWM)
  sleep "$IDLE_WAIT"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$rss_idle" "$peak" "$threads_idle" "$(threads)" \
    "$(status_kb VmRSS)" "$(thread_names)" >>"$work/memory.tsv"
}
: >"$work/scans.tsv"
: >"$work/memory.tsv"
start_linux
scans linux
stop_agent
if [ -n "$WINAGENT" ] && start_windows; then
  scans windows
  stop_agent
fi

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

$PY - "$work/scans.tsv" "$work/peers.tsv" "$RUNS" "$work/memory.tsv" <<'PY'
import math, statistics as st, sys
scans = [l.rstrip("\n").split("\t") for l in open(sys.argv[1]) if l.strip()]
peers = [l.rstrip("\n").split("\t") for l in open(sys.argv[2]) if l.strip()]
runs = int(sys.argv[3])
memory = [l.rstrip("\n").split("\t") for l in open(sys.argv[4]) if l.strip()]
floor = math.ceil(254 / 64) * 0.350 + 1.3
print(f"Scan of 10.77.0.0/24 in the lab, {runs} runs each, cold neighbour cache; 7 lab devices (the agent's own included)")
print(f"floor of the waits: ceil(254/64) x 350 ms sweep + 1.3 s SSDP = {floor:.3f} s")
names = {"linux": "Linux agent", "windows": "Windows agent under Wine"}
for who in dict.fromkeys(r[0] for r in scans):
    print(names.get(who, who) + ":")
    for kind in ("quick", "deep"):
        rows = [r for r in scans if r[0] == who and r[1] == kind]
        if not rows:
            continue
        dur = [int(r[3]) / 1000 for r in rows]
        wall = [float(r[2]) for r in rows]
        cpu = [int(r[4]) for r in rows]
        med = st.median(dur)
        print(f"  {kind:6} scan  median {med:.3f} s (min {min(dur):.3f}, max {max(dur):.3f}; HTTP round trip median "
              f"{st.median(wall):.3f} s) = {med / floor:.3f} x floor; devices per run {' '.join(r[5] for r in rows)}; "
              f"with MAC {' '.join(r[7] for r in rows)}; missing: {' '.join(r[6] for r in rows)}; "
              f"agent CPU per scan median {st.median(cpu)} ms")
for who, idle, peak, threads_idle, threads_after, rss_after, thread_names in memory:
    print(f"{names.get(who, who)} memory: {int(idle) / 1024:.1f} MiB resident when idle, "
          f"{int(peak) / 1024:.1f} MiB peak over all scans, {int(rss_after) / 1024:.1f} MiB idle after them")
    print(f"{names.get(who, who)} threads when idle: {threads_idle} after start, {threads_after} after the "
          f"scans ({thread_names})")
for tool in dict.fromkeys(p[0] for p in peers):
    rows = [p for p in peers if p[0] == tool]
    t = [float(p[1]) for p in rows]
    print(f"{tool:11} median {st.median(t):.3f} s (min {min(t):.3f}, max {max(t):.3f}); hosts found per run "
          f"{' '.join(p[2] for p in rows)}")
PY
if [ -n "$SWEEP" ]; then
  echo "ping sweeps of the /24 (254 addresses, 64 in flight, 350 ms wait):"
  lx "$SWEEP" "$RUNS" | sed 's/^/  /'
fi
