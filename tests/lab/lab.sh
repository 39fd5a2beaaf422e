#!/usr/bin/env bash
# lab.sh - a small LAN made of Linux network namespaces, with real peers, for the tests that need
# the network: the agent's scan, its sources, and the browser test of the local page. Needs root.
#
#   lab.sh up                 (re)build the lab; tears an old one down first (~2-3 s)
#   lab.sh down               kill the lab's processes by PID, delete its namespaces; idempotent
#   lab.sh session CMD...     lock the lab, bring it up, run CMD (outside the lab: use "lab.sh exec"
#                             inside it), tear it down, exit with CMD's status; exit 77 when not root
#   lab.sh exec NAME CMD...   run CMD inside lab namespace NAME (agent, gw, nas, prn, cam, iot, quiet)
#   lab.sh ns NAME            print the full namespace name of NAME
#   lab.sh status             namespaces, links, routes, listeners
#   lab.sh verify             self-checks of the lab; last line "N passed, N failed"
#   lab.sh expect             ground truth as TSV (name ip mac vendor ptr ping tcp_open tcp_dropped ssdp)
#
# Environment:
#   NSLAB_PREFIX   namespace name prefix (default qf): labs with different prefixes run side by side
#   NSLAB_RUN      folder for configs, logs and pid files (default /tmp/qflab-$NSLAB_PREFIX)
#   NSLAB_PYTHON   python interpreter for the checks (default /usr/bin/python3)
# Inside CMD of "session", NSLAB_PREFIX, NSLAB_RUN, LAB (this script's path) and QFLAB_SESSION are set.
#
# The lab: 10.77.0.0/24 on a bridge in its own namespace; every veth end lives inside a lab namespace,
# so nothing of the lab exists in the machine's own namespace and no lab packet can leave it.
#   gw    .1   AVM        dnsmasq (DNS: the lab's resolver), miniupnpd (SSDP), TCP 53 80 443
#   agent .10  Intel      where the agent and its clients run; unprivileged ICMP sockets allowed;
#                         a firewall lets it send only to the lab, loopback and multicast; a running
#                         container bridge docker0 (172.17.0.1/16) that sorts before lan0; a VPN's
#                         tun corp0 (10.8.0.6/32, its client attached) that sorts first and carries
#                         the cheapest default route, so multicast without a chosen interface goes
#                         into the tunnel, whose client drops everything
#   nas   .20  Synology   minidlna (SSDP), TCP 22 80 139 443 445 8080
#   prn   .30  Brother    TCP 80 443 631 9100
#   cam   .40  Hikvision  TCP 80 554; 443 and 8443 silently dropped
#   iot   .50  Espressif  mosquitto 1883; no reverse DNS name
#   quiet .60  Raspberry  drops ICMP echo (still answers ARP), TCP 22
# Daemons are installed by scripts/install-deps.sh so that none ever starts outside the lab.
set -uo pipefail

P=${NSLAB_PREFIX:-qf}
RUN=${NSLAB_RUN:-/tmp/qflab-$P}
LOCK=/tmp/qflab-$P.lock
NET=10.77.0
SW=$P-sw
AG=$P-agent
BRIDGE=docker0 BRIDGE_CIDR=172.17.0.1/16   # the agent's container bridge (see cmd_up)
VPN=corp0 VPN_CIDR=10.8.0.6/32             # the agent's VPN tunnel (see cmd_up)
LAN_METRIC=100 VPN_METRIC=50               # the default routes' metrics, as DHCP and a VPN client set them
PY=${NSLAB_PYTHON:-/usr/bin/python3}   # Debian's python (a pyenv shim costs ~0.35 s per start)
SELF=$(readlink -f "$0")

# name  octet  MAC (a real IEEE OUI from /usr/share/ieee-data/oui.csv)
HOSTS=(
  "gw     1  98:9b:cb:4c:00:01"   # AVM Audiovisuelles Marketing und Computersysteme GmbH
  "agent 10  ac:ed:5c:4c:00:0a"   # Intel Corporate
  "nas   20  00:11:32:4c:00:14"   # Synology Incorporated
  "prn   30  00:1b:a9:4c:00:1e"   # Brother industries, LTD.
  "cam   40  44:47:cc:4c:00:28"   # Hangzhou Hikvision Digital Technology Co.,Ltd.
  "iot   50  24:6f:28:4c:00:32"   # Espressif Inc.
  "quiet 60  dc:a6:32:4c:00:3c"   # Raspberry Pi Trading Ltd
)
declare -A TCP_OPEN=(
  [gw]="53 80 443 49000"                # 53 = dnsmasq, 49000 = miniupnpd HTTP
  [nas]="22 80 139 443 445 8080 8200"   # 8200 = minidlna HTTP
  [prn]="80 443 631 9100"
  [cam]="80 554"
  [iot]="1883"                          # mosquitto
  [quiet]="22"
)
declare -A TCP_DROP=([cam]="443 8443")
SCAN_PORTS="53 80 443 445 22 139 554 631 9100 1883 8008 8009 8080 8443 3389"

die() { echo "lab: $*" >&2; exit 1; }
since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN{printf "%.3f", b-a}'; }
ns() { echo "$P-$1"; }
nsx() { local n=$1; shift; ip netns exec "$(ns "$n")" "$@"; }
field() { local name=$1 col=$2 h; for h in "${HOSTS[@]}"; do set -- $h; [ "$1" = "$name" ] && { eval echo "\${$col}"; return; }; done; }
ipof() { echo "$NET.$(field "$1" 2)"; }
macof() { field "$1" 3; }
names() { local h; for h in "${HOSTS[@]}"; do set -- $h; echo "$1"; done; }
lab_nss() { ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^$P-(sw|$(names | paste -sd'|'))\$" || true; }

need_root() { [ "$(id -u)" = 0 ] || die "must run as root"; }

# Every command that builds or removes the lab holds the lab's lock, so two users never fight over
# one lab; a session holds it from "up" to "down" and its own calls pass through.
with_lock() {
  if [ "${QFLAB_LOCKED:-}" = "$P" ]; then "$@"; return; fi
  exec 9>"$LOCK"
  flock -w 600 9 || die "lab $P is busy (lock $LOCK)"
  QFLAB_LOCKED=$P "$@"
}

spawn() {  # spawn NAME TAG CMD...: start CMD in namespace NAME in the background; log + pid in $RUN
  local n=$1 tag=$2; shift 2
  setsid ip netns exec "$(ns "$n")" "$@" >"$RUN/log/$tag.log" 2>&1 </dev/null 9>&- &
  echo $! >"$RUN/pids/$tag.pid"
}

wait_listen() {  # wait_listen NAME PROTO PORT (bounded: 5 s)
  local i
  for i in $(seq 50); do
    nsx "$1" ss -Hln"${2:0:1}" "sport = :$3" 2>/dev/null | grep -q . && return 0
    sleep 0.1
  done
  echo "lab: WARNING $1 not listening on $2/$3" >&2; return 1
}

cmd_down() {
  local t0=$EPOCHREALTIME n f pid pids lab i
  lab=$(lab_nss | tr '\n' ' ')
  for f in "$RUN"/pids/*.pid; do   # the lab's daemons, by recorded PID, if they live in a lab namespace
    [ -e "$f" ] || continue
    pid=$(cat "$f"); n=$(ip netns identify "$pid" 2>/dev/null)
    [ -n "$n" ] && [[ " $lab " == *" $n "* ]] && kill -TERM "$pid" 2>/dev/null
  done
  for i in 1 2 3 4 5 6 7 8 9 10; do   # whatever else still runs inside (an agent under test), by PID
    pids=$(for n in $lab; do ip netns pids "$n" 2>/dev/null; done)
    [ -z "$pids" ] && break
    if [ "$i" -lt 10 ]; then kill -TERM $pids 2>/dev/null; else kill -KILL $pids 2>/dev/null; fi
    sleep 0.2
  done
  for n in $lab; do ip netns del "$n"; done
  for n in $(names) sw; do rm -rf "/etc/netns/$(ns "$n")"; done
  rmdir /etc/netns 2>/dev/null
  rm -rf "$RUN"
  echo "lab: $P down in $(since "$t0")s"
}

write_configs() {
  local n
  mkdir -p "$RUN"/{log,pids,gw,nas/media,nas/db,iot}
  for n in $(names) sw; do   # every lab namespace resolves through the lab's dnsmasq, never the host's
    mkdir -p "/etc/netns/$(ns "$n")"
    printf 'nameserver %s\noptions timeout:1 attempts:2\n' "$NET.1" >"/etc/netns/$(ns "$n")/resolv.conf"
    printf '127.0.0.1 localhost\n' >"/etc/netns/$(ns "$n")/hosts"
  done
  cat >"$RUN/gw/dnsmasq.conf" <<CONF
no-resolv
no-hosts
no-poll
bind-interfaces
listen-address=$NET.1
port=53
domain-needed
bogus-priv
local=/lab.home/
domain=lab.home
user=root
host-record=gateway.lab.home,$NET.1
host-record=agent.lab.home,$NET.10
ptr-record=20.0.77.10.in-addr.arpa,nas.lab.home
ptr-record=20.0.77.10.in-addr.arpa,diskstation.lab.home
ptr-record=30.0.77.10.in-addr.arpa,BRN001BA94C001E.lab.home.
ptr-record=40.0.77.10.in-addr.arpa,ipcam-frontdoor
ptr-record=60.0.77.10.in-addr.arpa,pi-quiet.lab.home
CONF
  cat >"$RUN/gw/miniupnpd.conf" <<CONF
ext_ifname=wan0
listening_ip=lan0
http_port=49000
enable_natpmp=no
enable_upnp=yes
secure_mode=yes
system_uptime=yes
notify_interval=60
friendly_name=Lab Gateway
manufacturer_name=LabCorp
model_name=LabRouter 1
model_number=1
serial=LAB0001
uuid=6c1d6a7e-0d6e-4c5b-9a55-4c0000000001
force_igd_desc_v1=no
allow 1024-65535 $NET.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
  cat >"$RUN/nas/minidlna.conf" <<CONF
network_interface=lan0
port=8200
media_dir=$RUN/nas/media
db_dir=$RUN/nas/db
log_dir=$RUN/nas
friendly_name=LabNAS
model_number=1
serial=NAS0001
inotify=no
notify_interval=60
CONF
  echo "hello" >"$RUN/nas/media/readme.txt"
  cat >"$RUN/iot/mosquitto.conf" <<CONF
listener 1883 $NET.50
allow_anonymous true
persistence false
log_dest stdout
CONF
}

cmd_up() {
  local t0=$EPOCHREALTIME n o mac ip port b
  [ -n "$(lab_nss)" ] && cmd_down >/dev/null
  for b in ip nft socat dnsmasq minidlnad miniupnpd mosquitto flock "$PY"; do
    command -v "$b" >/dev/null || die "missing $b (run: scripts/install-deps.sh test)"
  done
  write_configs
  # the switch: a bridge in its own namespace, no address, flooding multicast like a dumb switch
  ip netns add "$SW"
  nsx sw sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
  ip -n "$SW" link set lo up
  ip -n "$SW" link add br0 type bridge stp_state 0 forward_delay 0 mcast_snooping 0
  ip -n "$SW" link set br0 up
  for n in $(names); do
    o=$(field "$n" 2); mac=$(macof "$n"); ip=$NET.$o
    ip netns add "$(ns "$n")"
    nsx "$n" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
    ip -n "$(ns "$n")" link set lo up
    # the veth is made inside the switch namespace and its peer directly inside the host's namespace
    ip -n "$SW" link add "p-$n" type veth peer name lan0 netns "$(ns "$n")"
    ip -n "$(ns "$n")" link set lan0 address "$mac"
    ip -n "$(ns "$n")" addr add "$ip/24" dev lan0
    ip -n "$(ns "$n")" link set lan0 up
    ip -n "$SW" link set "p-$n" master br0 up
    # SSDP needs a multicast route; the agent's follows its default route, as on a desktop
    [ "$n" = agent ] || ip -n "$(ns "$n")" route add 224.0.0.0/4 dev lan0
  done
  nsx agent sysctl -qw net.ipv4.ping_group_range="0 2147483647"   # as on stock desktops
  ip -n "$AG" route add default via "$NET.1" dev lan0 metric "$LAN_METRIC"   # the gateway forwards nothing
  # a VPN client's tun, as on many laptops: a /32 on a point-to-point link, the default route of
  # lowest metric, and a name that sorts first; its client holds it (carrier) and drops what it reads
  ip -n "$AG" tuntap add dev "$VPN" mode tun
  spawn agent vpn-client "$PY" -c 'import fcntl, os, struct, sys
fd = os.open("/dev/net/tun", os.O_RDWR)
fcntl.ioctl(fd, 0x400454ca, struct.pack("16sH", sys.argv[1].encode(), 0x1001))  # TUNSETIFF: IFF_TUN, IFF_NO_PI
while os.read(fd, 65536): pass' "$VPN"
  ip -n "$AG" addr add "$VPN_CIDR" dev "$VPN"
  ip -n "$AG" link set "$VPN" up
  ip -n "$AG" route add default dev "$VPN" metric "$VPN_METRIC"
  # a container host's bridge, as on many desktops: up with carrier (a running container's veth is in
  # it), another private range, and a name that sorts before lan0; the default route is lan0's
  ip -n "$AG" link add "$BRIDGE" type bridge stp_state 0 forward_delay 0
  ip -n "$AG" addr add "$BRIDGE_CIDR" dev "$BRIDGE"
  ip -n "$AG" link add veth-ctr type veth peer name ctr0
  ip -n "$AG" link set veth-ctr master "$BRIDGE"
  for b in "$BRIDGE" veth-ctr ctr0; do ip -n "$AG" link set "$b" up; done
  # belt and braces: the agent's namespace sends only to the lab, loopback and multicast
  nsx agent nft "table inet qflab { chain output { type filter hook output priority 0; policy drop; oif lo accept; ip daddr { $NET.0/24, 224.0.0.0/4 } accept; }; }" || die "nft agent"
  # gw: miniupnpd needs a WAN, a veth pair whose both ends stay inside the gw namespace (a dead end)
  ip -n "$(ns gw)" link add wan0 type veth peer name wan0-end
  ip -n "$(ns gw)" addr add 100.64.77.2/24 dev wan0
  ip -n "$(ns gw)" link set wan0-end up
  ip -n "$(ns gw)" link set wan0 up
  nsx cam nft "table inet lab { chain input { type filter hook input priority 0; policy accept; tcp dport { $(echo ${TCP_DROP[cam]} | tr ' ' ,) } drop; }; }" || die "nft cam"
  nsx quiet nft "table inet lab { chain input { type filter hook input priority 0; policy accept; icmp type echo-request drop; }; }" || die "nft quiet"
  spawn gw dnsmasq dnsmasq --keep-in-foreground --conf-file="$RUN/gw/dnsmasq.conf" --log-facility=-
  spawn gw miniupnpd miniupnpd -d -f "$RUN/gw/miniupnpd.conf" -P "$RUN/gw/miniupnpd.pid"
  spawn nas minidlna minidlnad -S -d -f "$RUN/nas/minidlna.conf" -P "$RUN/nas/minidlna.pid"
  spawn iot mosquitto mosquitto -c "$RUN/iot/mosquitto.conf"
  for n in gw nas prn cam quiet; do
    ip=$(ipof "$n")
    for port in ${TCP_OPEN[$n]}; do
      case "$n:$port" in gw:53|gw:49000|nas:8200) continue;; esac
      spawn "$n" "socat-$n-$port" socat -u "TCP-LISTEN:$port,bind=$ip,reuseaddr,fork" OPEN:/dev/null
    done
  done
  local ok=0
  for n in gw nas prn cam iot quiet; do
    for port in ${TCP_OPEN[$n]}; do wait_listen "$n" tcp "$port" || ok=1; done
  done
  wait_listen gw udp 53 || ok=1; wait_listen gw udp 1900 || ok=1; wait_listen nas udp 1900 || ok=1
  for b in $(seq 50); do   # the bridge is running once its port forwards (bounded: 5 s)
    ip -n "$AG" -o link show "$BRIDGE" | grep -q ' state UP ' && break
    sleep 0.1
  done
  ip -n "$AG" -o link show "$BRIDGE" | grep -q ' state UP ' || { echo "lab: WARNING $BRIDGE has no carrier" >&2; ok=1; }
  for b in $(seq 50); do   # the tun has carrier once its client holds it (bounded: 5 s)
    ip -n "$AG" -o link show "$VPN" | grep -q 'LOWER_UP' && break
    sleep 0.1
  done
  ip -n "$AG" -o link show "$VPN" | grep -q 'LOWER_UP' || { echo "lab: WARNING $VPN has no client" >&2; ok=1; }
  echo "lab: $P up in $(since "$t0")s ($(lab_nss | wc -l) namespaces)"
  return $ok
}

cmd_session() {
  [ "$(id -u)" = 0 ] || { echo "SKIP: the lab needs root (network namespaces); run the lab tests as root"; exit 77; }
  [ $# -gt 0 ] || die "session: no command"
  cmd_up >&2 || { cmd_down >&2; die "the lab did not come up"; }
  trap 'cmd_down >&2' EXIT
  trap 'exit 130' INT TERM
  QFLAB_SESSION=$P NSLAB_PREFIX=$P NSLAB_RUN=$RUN LAB=$SELF "$@" 9>&-
}

cmd_status() {
  local n
  for n in sw $(names); do
    ip netns list | grep -q "^$(ns "$n")\b" || { echo "== $(ns "$n"): absent"; continue; }
    echo "== $(ns "$n")"
    ip -n "$(ns "$n")" -br link | sed 's/^/  link  /'
    ip -n "$(ns "$n")" -br addr | grep -v '^lo ' | sed 's/^/  addr  /'
    ip -n "$(ns "$n")" route | sed 's/^/  route /'
    nsx "$n" ss -Hlntu 2>/dev/null | awk '{print "  listen " $1 " " $5}'
  done
}

OUI_CSV=/usr/share/ieee-data/oui.csv
vendor_of() {  # vendor_of MAC -> organisation name in Debian's ieee-data (empty if absent)
  "$PY" -c 'import csv,sys; o=sys.argv[1].replace(":","")[:6].upper()
print(next((r[2] for r in csv.reader(open(sys.argv[2], encoding="utf-8")) if r[:2]==["MA-L",o]), ""))' "$1" "$OUI_CSV"
}

cmd_expect() {  # what the lab's peers really answer (ptr: the name getnameinfo gives; | separates choices)
  local n open p
  declare -A PTR=([gw]=gateway.lab.home [agent]=agent.lab.home [nas]="diskstation.lab.home|nas.lab.home"
                  [prn]=brn001ba94c001e.lab.home [cam]=ipcam-frontdoor [iot]=- [quiet]=pi-quiet.lab.home)
  declare -A SSDP=([gw]="MiniUPnPd/ http://$NET.1:49000/rootDesc.xml" [nas]="MiniDLNA/ http://$NET.20:8200/rootDesc.xml")
  printf 'name\tip\tmac\tvendor\tptr\tping\ttcp_open\ttcp_dropped\tssdp\n'
  for n in $(names); do
    open=""; for p in $SCAN_PORTS; do [[ " ${TCP_OPEN[$n]:-} " == *" $p "* ]] && open+="$p,"; done
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$n" "$(ipof "$n")" "$(macof "$n")" "$(vendor_of "$(macof "$n")")" \
      "${PTR[$n]}" "$([ "$n" = quiet ] && echo no || echo yes)" "${open%,}" "$(echo ${TCP_DROP[$n]:--} | tr ' ' ,)" "${SSDP[$n]:--}"
  done
}

# --- verify: self-checks of the lab ---------------------------------------------------------------
PASS=0; FAIL=0
check() { local what=$1; shift; if "$@"; then PASS=$((PASS+1)); echo "PASS $what"; else FAIL=$((FAIL+1)); echo "FAIL $what"; fi; }

iso_ok() {  # no lab link in the root namespace; every veth peer inside a lab namespace
  local n bad=0 lab l peer
  lab=" $(lab_nss | tr '\n' ' ') "
  ip -br link | awk '{print $1}' | grep -Eq "^(p-|lan0|br0|wan0|veth-ctr|ctr0|$VPN)" && { echo "  root netns has a lab link"; bad=1; }
  for n in $(lab_nss); do
    while read -r l; do
      peer=$(sed -n 's/.*link-netns \([^ ]*\).*/\1/p' <<<"$l")
      [ -n "$peer" ] && [[ "$lab" != *" $peer "* ]] && { echo "  $n: link to foreign netns $peer"; bad=1; }
      grep -q 'link-netnsid' <<<"$l" && { echo "  $n: peer in unnamed netns"; bad=1; }
    done < <(ip -n "$n" -o link show)
  done
  [ "$(nsx gw sysctl -n net.ipv4.ip_forward)" = 0 ] || { echo "  gw forwards"; bad=1; }
  nsx agent nft list table inet qflab >/dev/null 2>&1 || { echo "  agent egress filter missing"; bad=1; }
  return $bad
}
oui_ok() { local n bad=0; for n in $(names); do [ -n "$(vendor_of "$(macof "$n")")" ] || { echo "  $n: OUI not in registry"; bad=1; }; done; return $bad; }
ping_ok() { nsx agent ping -n -q -c 1 -W 0.35 "$1" >/dev/null 2>&1; }
not_ping_ok() { ! ping_ok "$1"; }
arp_ok() {  # after a sweep every device, the ICMP-silent one too, is in /proc/net/arp with its MAC
  local n out bad=0
  nsx agent sh -c "seq 1 254 | xargs -P 64 -I{} ping -n -q -c1 -W0.35 $NET.{}" >/dev/null 2>&1
  out=$(nsx agent cat /proc/net/arp)
  for n in gw nas prn cam iot quiet; do
    grep -Eq "^$(ipof "$n" | sed 's/\./\\./g') +0x1 +0x2 +$(macof "$n") " <<<"$out" || { echo "  missing $n"; bad=1; }
  done
  return $bad
}
ssdp_ok() {  # from the agent's lab address: the multicast route goes into the VPN's tunnel
  nsx agent "$PY" - "$NET" "$(ipof agent)" <<'PY'
import socket, sys, time
net = sys.argv[1]
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(sys.argv[2]))
msg = (b'M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n'
       b'MAN: "ssdp:discover"\r\nMX: 1\r\nST: ssdp:all\r\n\r\n')
t0 = time.monotonic(); s.sendto(msg, ('239.255.255.250', 1900)); seen = set()
while (left := t0 + 1.3 - time.monotonic()) > 0:
    s.settimeout(left)
    try: data, (ip, _) = s.recvfrom(65535)
    except socket.timeout: break
    seen.add(ip)
print('  answers from', sorted(seen))
sys.exit(0 if {net + '.1', net + '.20'} <= seen else 1)
PY
}
vpn_takes_multicast() { ip -n "$AG" route get 239.255.255.250 | grep -q " dev $VPN "; }
ptr_ok() {
  nsx agent "$PY" - "$NET" <<'PY'
import socket, sys
net = sys.argv[1]
want = {'.1': 'gateway.lab.home', '.20': ('nas.lab.home', 'diskstation.lab.home'),
        '.30': 'brn001ba94c001e.lab.home', '.40': 'ipcam-frontdoor', '.60': 'pi-quiet.lab.home', '.50': None}
ok = True
for suf, exp in want.items():
    try: got = socket.gethostbyaddr(net + suf)[0]
    except socket.herror: got = None
    good = (got is None and exp is None) or (got is not None and exp is not None and
            got.lower().rstrip('.') in ((exp,) if isinstance(exp, str) else exp))
    print('  ', net + suf, got, '' if good else '<-- expected %s' % (exp,)); ok &= good
sys.exit(0 if ok else 1)
PY
}
tcp_ok() {
  local n
  for n in gw nas prn cam iot quiet; do
    nsx agent "$PY" - "$(ipof "$n")" "${TCP_OPEN[$n]}" "${TCP_DROP[$n]:-}" "$SCAN_PORTS" <<'PY' || return 1
import socket, sys
ip, opn, drp, ports = sys.argv[1], set(sys.argv[2].split()), set(sys.argv[3].split()), sys.argv[4].split()
res = {}
for p in ports:
    s = socket.socket(); s.settimeout(0.22)
    try: s.connect((ip, int(p))); r = 'open'
    except socket.timeout: r = 'timeout'
    except ConnectionRefusedError: r = 'refused'
    finally: s.close()
    res[p] = r
want = {p: 'open' if p in opn else 'timeout' if p in drp else 'refused' for p in ports}
print('  ', ip, ' '.join(f'{p}:{r}' for p, r in res.items()))
sys.exit(0 if res == want else 1)
PY
  done
}

cmd_verify() {
  [ -n "$(lab_nss)" ] || die "lab $P is not up"
  local n
  check "isolation: no lab link in the root namespace, no way out of the lab" iso_ok
  check "every lab MAC has a real OUI in $OUI_CSV" oui_ok
  for n in gw nas prn cam iot; do check "ping $n ($(ipof "$n"))" ping_ok "$(ipof "$n")"; done
  check "quiet ($(ipof quiet)) does not answer ping" not_ping_ok "$(ipof quiet)"
  check "after a sweep the ARP table lists all 6 peers with their MACs" arp_ok
  check "multicast without a chosen interface goes into the VPN's tunnel" vpn_takes_multicast
  check "SSDP answers from .1 and .20 within 1.3 s" ssdp_ok
  check "reverse DNS through the system resolver" ptr_ok
  check "TCP: open, refused and dropped ports as designed" tcp_ok
  echo "$PASS passed, $FAIL failed"
  [ "$FAIL" = 0 ]
}

case "${1:-}" in
  up) need_root; with_lock cmd_up ;;
  down) need_root; with_lock cmd_down ;;
  session) shift; [ "$(id -u)" = 0 ] || cmd_session "$@"; with_lock cmd_session "$@" ;;
  status) need_root; cmd_status ;;
  verify) need_root; cmd_verify ;;
  expect) cmd_expect ;;
  ns) echo "$(ns "${2:?name}")" ;;
  exec) need_root; shift; n=${1:?name}; shift; exec ip netns exec "$(ns "$n")" "$@" ;;
  *) sed -n '2,/^set -uo/p' "$0" | sed '$d'; exit 2 ;;
esac
