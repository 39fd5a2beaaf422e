#!/usr/bin/env bash
# GET /api/status under load, beside nginx serving the same bytes as a static file, plus the agent's
# start-to-first-answer time, idle memory and idle CPU. Everything runs inside a network namespace of
# its own that has only loopback, so the agent can reach nothing (its background vendor check
# included) and port 51337 is private. Idle memory is measured twice: with an empty vendor table, when
# the agent tries a download at start, and with a fresh one, the usual state, when it has no reason
# to. Prints figures; asserts nothing.
# Usage (as root): bench/status_bench.sh path/to/quillfen-agent     BENCH_SECONDS=10 by default
set -euo pipefail
bin=$(readlink -f "$1")
secs=${BENCH_SECONDS:-10}
for tool in wrk nginx curl python3; do command -v $tool >/dev/null || { echo "missing $tool (scripts/install-deps.sh)"; exit 1; }; done

source "$(dirname "$0")/../tests/support/namespaces.sh"
ns_private qf-bench-$$ "the status benchmark"
chmod 755 "$tmp"
agent=
nginx_pid=
# nginx is asked to stop gracefully (its workers go with it) before whatever is left is killed.
before_teardown() {
  [ -z "$agent" ] || kill "$agent" 2>/dev/null || true
  [ -z "$nginx_pid" ] || kill -QUIT "$nginx_pid" 2>/dev/null || true
  sleep 0.2
}
mkdir -p "$tmp/home"

# A fresh vendor table of every assignment of the IEEE's four lists (ieee-data), or of two rows without
# them (a whole prefix and a finer block: a table without finer blocks would be imported again).
fresh_home=$tmp/fresh-home
mkdir -p "$fresh_home/.config/Quillfen/NetworkAgent"
python3 - "$fresh_home/.config/Quillfen/NetworkAgent/vendors.json" <<'PY'
import csv, datetime, json, os, sys
rows = {"001122": "Bench Maker", "0011223": "Bench Block"}
lists = {"oui.csv": 6, "mam.csv": 7, "oui36.csv": 9, "iab.csv": 9}
if all(os.path.exists("/usr/share/ieee-data/" + name) for name in lists):
    rows = {}
    for name, digits in lists.items():
        with open("/usr/share/ieee-data/" + name, newline="", encoding="utf-8") as f:
            rows.update({r[1].upper()[:digits]: r[2] for r in csv.reader(f)
                         if len(r) > 2 and r[0] in ("MA-L", "MA-M", "MA-S", "IAB")})
now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
json.dump({"updated": now, "rows": rows}, open(sys.argv[1], "w"))
PY
fresh_rows=$(python3 -c "import json,sys; print(len(json.load(open(sys.argv[1]))['rows']))" "$fresh_home/.config/Quillfen/NetworkAgent/vendors.json")

# Starts a server and measures the time from the start of its process to its first 200 reply, by
# connecting as fast as possible. Prints "pid milliseconds". Usage: [home=dir] start_and_time port command...
start_and_time() {
  in_ns env HOME="${home:-$tmp/home}" python3 - "$tmp/start.err" "$@" <<'PY'
import os, socket, subprocess, sys, time
err, port, command = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
t0 = time.perf_counter()
p = subprocess.Popen(command, env={"HOME": os.environ["HOME"]}, stdout=subprocess.DEVNULL,
                     stderr=open(err, "w"), start_new_session=True)
request = b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n" % port
while time.perf_counter() - t0 < 10:
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
            s.sendall(request)
            data = b""
            while chunk := s.recv(65536):
                data += chunk
            if data.startswith(b"HTTP/1.1 200"):
                break
    except OSError:
        time.sleep(0.0002)
print(p.pid, "%.1f" % ((time.perf_counter() - t0) * 1000))
PY
}

stop_pid() {
  kill "$1" 2>/dev/null || true
  for _ in $(seq 1 200); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.02; done
}

# nginx serves the bytes of a status reply as a file, with its own configuration, pid and logs.
mkdir -p "$tmp/www/api" "$tmp/nginx"
echo '{}' >"$tmp/www/api/status"
chmod -R a+rX "$tmp/www"
cat >"$tmp/nginx/nginx.conf" <<CONF
worker_processes auto;
pid $tmp/nginx/nginx.pid;
error_log $tmp/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  types { }
  default_type "application/json; charset=utf-8";
  client_body_temp_path $tmp/nginx/body;
  proxy_temp_path $tmp/nginx/proxy;
  fastcgi_temp_path $tmp/nginx/fastcgi;
  uwsgi_temp_path $tmp/nginx/uwsgi;
  scgi_temp_path $tmp/nginx/scgi;
  server {
    listen 127.0.0.1:8080;
    root $tmp/www;
  }
}
CONF
nginx_cmd=("$(command -v nginx)" -p "$tmp/nginx" -e "$tmp/nginx/error.log" -c "$tmp/nginx/nginx.conf" -g "daemon off;")

echo "== start of the process to its first answered request, ms (5 starts each; machine load: $(cut -d' ' -f1-3 /proc/loadavg))"
for server in agent nginx; do
  times=()
  for i in 1 2 3 4 5; do
    if [ $server = agent ]; then read -r pid ms < <(start_and_time 51337 "$bin"); else read -r pid ms < <(start_and_time 8080 "${nginx_cmd[@]}"); fi
    times+=("$ms")
    stop_pid "$pid"
  done
  printf '   %-6s %s\n' $server "${times[*]}"
done

# Resident memory, split into the process's own pages and the pages of mapped files (its libraries,
# shared with other processes).
rss() { awk '/^VmRSS/ {t = $2} /^RssAnon/ {a = $2} /^RssFile/ {f = $2} END {print t " kB (own " a " kB, files " f " kB)"}' "/proc/$1/status"; }
threads() { awk '/^Threads/ {print $2}' "/proc/$1/status"; }

read -r fresh fresh_ms < <(home=$fresh_home start_and_time 51337 "$bin")
sleep 1
echo "== idle agent with a fresh vendor table of $fresh_rows makers (first answer after $fresh_ms ms)"
echo "   RSS $(rss "$fresh"), threads $(threads "$fresh")"
stop_pid "$fresh"

read -r agent first_ms < <(start_and_time 51337 "$bin")
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() { cat /proc/"$1"/task/*/status | awk '/^(voluntary|nonvoluntary)_ctxt_switches/ {n += $2} END {print n}'; }

sleep 1
echo "== idle agent with an empty vendor table (after its first answer and its download attempt)"
echo "   RSS $(rss "$agent"), threads $(threads "$agent")"
t0=$(cpu_ticks "$agent"); s0=$(switches "$agent")
sleep 10
t1=$(cpu_ticks "$agent"); s1=$(switches "$agent")
echo "   over 10 s idle: CPU $((t1 - t0)) ticks of 1/$(getconf CLK_TCK) s, $((s1 - s0)) context switches (all threads)"

in_ns curl -s http://127.0.0.1:51337/api/status >"$tmp/www/api/status"
bytes=$(stat -c %s "$tmp/www/api/status")
ip netns exec "$ns" "${nginx_cmd[@]}" &
nginx_pid=$!
for _ in $(seq 1 100); do in_ns curl -sf -o /dev/null http://127.0.0.1:8080/api/status && break; sleep 0.05; done
[ "$(in_ns curl -s http://127.0.0.1:8080/api/status | cmp - "$tmp/www/api/status" && echo same)" = same ] ||
  { echo "nginx does not serve the same bytes"; exit 1; }

# wrk prints requests per second and, with --latency, the 99th percentile.
run_wrk() {  # connections threads url
  in_ns wrk -t"$2" -c"$1" -d"${secs}s" --latency "$3" 2>&1 |
    awk '/Requests\/sec/ {rps = $2} /^ +99%/ {p99 = $2} /Non-2xx/ {bad = $NF} END {print rps, p99, (bad ? bad : 0)}'
}

echo "== GET /api/status, ${bytes}-byte reply, ${secs} s per run (wrk and servers share the machine's $(nproc) cores)"
printf '   %-6s %-12s %12s %10s %8s\n' conns server "requests/s" p99 non-2xx
declare -A result
for c in 1 64; do
  t=$([ "$c" = 1 ] && echo 1 || echo 2)
  for server in agent nginx; do
    url=http://127.0.0.1:51337/api/status
    [ "$server" = nginx ] && url=http://127.0.0.1:8080/api/status
    read -r rps p99 bad < <(run_wrk "$c" "$t" "$url")
    result[$server$c]=$rps
    printf '   %-6s %-12s %12s %10s %8s\n' "$c" "$server" "$rps" "$p99" "$bad"
  done
  echo "   ratio agent/nginx at $c: $(python3 -c "print('%.2f' % (${result[agent$c]} / ${result[nginx$c]}))")"
done
echo "   for reference, the agent's server and router alone (a 404 from the page handler, no interface listing):"
read -r rps p99 bad < <(run_wrk 64 2 http://127.0.0.1:51337/nope)
printf '   %-6s %-12s %12s %10s %8s\n' 64 "agent 404" "$rps" "$p99" "$bad"
echo "== agent after the load: RSS $(rss "$agent"), threads $(threads "$agent")"
