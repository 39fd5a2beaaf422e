#!/usr/bin/env python3
"""End-to-end scans of the lab's /24 by the real agent binary.

Run inside the lab's agent namespace:  tests/lab/lab.sh exec agent /usr/bin/python3 scan_e2e.py AGENT
                                   or:  ... scan_e2e.py --wine PREFIX AGENT.exe
It starts AGENT (the Windows agent under Wine, with a wine server of its own started inside the
namespace first) with a fresh data folder and a vendor table built from the IEEE registry rows of the
lab's makers, then talks to it on 127.0.0.1:51337 as the page does. One PASS or FAIL line per check,
a summary line, exit status 1 on any failure (not being inside the lab is one)."""
import csv
import datetime
import http.client
import json
import os
import pwd
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

NET = "10.77.0."
AGENT_IP = NET + "10"
PORT = 51337
OUI_CSV = "/usr/share/ieee-data/oui.csv"
# Every Windows program of the tests runs through it: it fails a run that Wine reports a crash of.
WINE_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake", "wine-run.sh")
# The shell tests' helper, whose functions start and stop a wine server where it runs.
NAMESPACES_SH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "namespaces.sh")
BUSY = "Un scan est deja en cours"
USER = pwd.getpwuid(os.getuid()).pw_name  # Wine names the profile folder after it
LOG_PREFIX = r"\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} "

# What the agent must report for each lab host. hostnames: the names the resolver may give (empty:
# none); ssdp: (server product, location) or None; quick/deep: (type, confidence) without / with services.
LAB = {
    NET + "1": dict(mac="98:9B:CB:4C:00:01", hostnames={"gateway.lab.home"},
                    ssdp=("MiniUPnPd/", "http://10.77.0.1:49000/rootDesc.xml"), gateway=True,
                    services=["DNS:53", "HTTP:80", "HTTPS:443"],
                    quick=("Routeur / box", 88), deep=("Routeur / box", 88)),
    AGENT_IP: dict(mac="", hostnames={"agent.lab.home"}, ssdp=None, gateway=False, services=[],
                   quick=("Appareil", 35), deep=("Appareil", 35)),
    NET + "20": dict(mac="00:11:32:4C:00:14", hostnames={"diskstation.lab.home", "nas.lab.home"},
                     ssdp=("MiniDLNA/", "http://10.77.0.20:8200/rootDesc.xml"), gateway=False,
                     services=["HTTP-alt:8080", "HTTP:80", "HTTPS:443", "NetBIOS:139", "SMB:445", "SSH:22"],
                     quick=("NAS / stockage", 90), deep=("NAS / stockage", 90)),
    NET + "30": dict(mac="00:1B:A9:4C:00:1E", hostnames={"brn001ba94c001e.lab.home"}, ssdp=None, gateway=False,
                     services=["HTTP:80", "HTTPS:443", "IPP:631", "Impression:9100"],
                     quick=("Imprimante", 88), deep=("Imprimante", 88)),
    NET + "40": dict(mac="44:47:CC:4C:00:28", hostnames={"ipcam-frontdoor"}, ssdp=None, gateway=False,
                     services=["HTTP:80", "RTSP:554"], quick=("Caméra", 86), deep=("Caméra", 86)),
    NET + "50": dict(mac="24:6F:28:4C:00:32", hostnames=set(), ssdp=None, gateway=False,
                     services=["MQTT:1883"], quick=("Objet connecté / IoT", 82), deep=("Objet connecté / IoT", 82)),
    NET + "60": dict(mac="DC:A6:32:4C:00:3C", hostnames={"pi-quiet.lab.home"}, ssdp=None, gateway=False,
                     services=["SSH:22"], quick=("Appareil", 35), deep=("Équipement réseau", 50)),
}
ORDER = sorted(LAB, key=lambda ip: int(ip.rsplit(".", 1)[1]))
GW_KEY = "mac:" + LAB[NET + "1"]["mac"]
# The agent namespace's running container bridge, whose name sorts before lan0 (tests/lab/lab.sh).
BRIDGE, BRIDGE_RANGE = "docker0", "172.17.0.0/24"
VPN, VPN_RANGE = "corp0", "10.8.0.6/32"  # the VPN's tun: sorts first, carries the cheapest default route

passed, failed = 0, 0


def check(what, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
        print("PASS", what, flush=True)
    else:
        failed += 1
        print("FAIL", what + (": " + str(detail) if detail else ""), flush=True)
    return ok


def inside_lab():
    out = subprocess.run(["ip", "-4", "-o", "addr", "show", "dev", "lan0"], capture_output=True, text=True)
    return f" {AGENT_IP}/24 " in out.stdout


def vendor_rows():
    """The registry rows of the lab's makers, and 1000 other real rows, as an import would keep them."""
    wanted = {info["mac"].replace(":", "")[:6] for info in LAB.values() if info["mac"]}
    rows, filler = {}, {}
    with open(OUI_CSV, encoding="utf-8", newline="") as f:
        for rec in csv.reader(f):
            if len(rec) < 3 or rec[0] != "MA-L":
                continue
            key = rec[1].strip().replace("-", "").replace(":", "").upper()[:6]
            if key in wanted:
                rows[key] = rec[2].strip()
            elif len(filler) < 1000:
                filler[key] = rec[2].strip()
    missing = wanted - rows.keys()
    if missing:
        sys.exit(f"FAIL the IEEE registry lacks the lab's prefixes {sorted(missing)}")
    # A finer block as well, as every import since the finer lists holds: a table without one counts
    # as saved before them, and the start-up check would import again.
    filler["208593B"] = "IOG Products LLC"
    return {**filler, **rows}, rows


def write_vendors(data_dir, rows):
    now = datetime.datetime.now().astimezone().replace(microsecond=0)
    # Fresh, so the agent's start-up check keeps it and never tries to download the registry.
    doc = {"updated": now.isoformat(), "rows": rows}
    os.makedirs(data_dir, mode=0o700, exist_ok=True)
    with open(os.path.join(data_dir, "vendors.json"), "w", encoding="utf-8") as f:
        f.write(json.dumps(doc, ensure_ascii=False, separators=(",", ":"), sort_keys=True))


class LinuxHost:
    """The agent as a Linux program, with a fresh home folder."""

    def __init__(self, binary):
        self.binary = binary
        self.home = tempfile.mkdtemp(prefix="qf-e2e-")

    def data_dir(self):
        return os.path.join(self.home, ".config", "Quillfen", "NetworkAgent")

    def data_dir_text(self):
        return self.data_dir()

    def command(self):
        return [self.binary]

    def crash_report(self, output):
        return None  # a Linux agent's crash ends it at once: the checks after it fail

    def env(self):
        return {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "HOME": self.home,
                "XDG_CONFIG_HOME": os.path.join(self.home, ".config")}

    def close(self):
        shutil.rmtree(self.home, ignore_errors=True)


class WineHost:
    """The Windows agent under Wine. Wine does its network work in its server's namespace, so a server
    for PREFIX is started here, inside the lab, before the agent; the data folder is %AppData%'s."""

    def __init__(self, prefix, binary):
        self.binary = binary
        self.home = tempfile.mkdtemp(prefix="qf-e2e-")
        self.prefix = os.path.abspath(prefix)
        self.vars = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "HOME": self.home, "WINEPREFIX": self.prefix,
                     "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}
        os.makedirs(self.prefix, exist_ok=True)
        if subprocess.run([NAMESPACES_SH, "wine_server_own"], env=self.vars, stdin=subprocess.DEVNULL).returncode:
            raise RuntimeError(f"no wine server of our own for {self.prefix}")
        shutil.rmtree(os.path.join(self.appdata(), "Quillfen"), ignore_errors=True)

    def appdata(self):
        return os.path.join(self.prefix, "drive_c", "users", USER, "AppData", "Roaming")

    def data_dir(self):
        return os.path.join(self.appdata(), "Quillfen", "NetworkAgent")

    def data_dir_text(self):
        return "C:\\users\\" + USER + "\\AppData\\Roaming\\Quillfen\\NetworkAgent"

    def command(self):
        return [WINE_RUN, self.binary]

    def crash_report(self, output):
        """The line of the runner saying that Wine reported a crash of the agent, or None."""
        return next((line for line in output.splitlines() if line.startswith("wine-run.sh: wine reported a crash")),
                    None)

    def env(self):
        return self.vars

    def close(self):
        subprocess.run([NAMESPACES_SH, "wine_server_stop"], env=self.vars, stdin=subprocess.DEVNULL, timeout=60)
        shutil.rmtree(self.home, ignore_errors=True)


class Agent:
    def __init__(self, host):
        self.host = host
        self.data_dir = host.data_dir()
        self.log = open(os.path.join(host.home, "agent.log"), "w+")
        self.crash_checked = False
        self.proc = subprocess.Popen(host.command(), cwd=host.home, env=host.env(), stdin=subprocess.DEVNULL,
                                     stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and self.proc.poll() is None:
            try:
                socket.create_connection(("127.0.0.1", PORT), timeout=1).close()
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("the agent did not start listening:\n" + self.output())

    def output(self):
        self.log.seek(0)
        return self.log.read()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        # The port is free again only once the process is gone (under Wine: its server lets go).
        wait_for(lambda: not port_open(), 10)
        # Under Wine a crashed process may end with status 0: the runner's report tells.
        if not self.crash_checked:
            self.crash_checked = True
            report = self.host.crash_report(self.output())
            check("the agent ran without a crash", report is None, report)

    def devices_file(self):
        try:
            with open(os.path.join(self.data_dir, "devices.json"), encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}


def port_open():
    try:
        socket.create_connection(("127.0.0.1", PORT), timeout=1).close()
        return True
    except OSError:
        return False


def check_startup_lines(agent):
    lines = agent.output().splitlines()
    want = [LOG_PREFIX + re.escape(f"Quillfen Network Agent 1.0.0 listening on http://127.0.0.1:{PORT}"),
            LOG_PREFIX + re.escape("Local data: " + agent.host.data_dir_text())]
    check("start-up: the two lines, stamped", len(lines) >= 2 and all(
        re.fullmatch(w, line.rstrip("\r")) for w, line in zip(want, lines)), lines)


def request(method, path, body=None, timeout=180):
    conn = http.client.HTTPConnection("127.0.0.1", PORT, timeout=timeout)
    try:
        data = None if body is None else (body if isinstance(body, bytes) else json.dumps(body).encode())
        conn.request(method, path, body=data, headers={"Content-Type": "application/json"} if data else {})
        r = conn.getresponse()
        return r.status, r.read().decode("utf-8")
    finally:
        conn.close()


def scan(body):
    status, text = request("POST", "/api/scan", body)
    if status != 200:
        raise RuntimeError(f"scan answered {status}: {text.strip()}")
    return json.loads(text)


def neighbour_count():
    out = subprocess.run(["ip", "-4", "neigh", "show", "dev", "lan0"], capture_output=True, text=True).stdout
    return len([line for line in out.splitlines() if line.strip()])


def flush_neighbours():
    subprocess.run(["ip", "neigh", "flush", "dev", "lan0"], check=True)


def check_devices(label, reply, makers, deep, seen):
    devices = reply["devices"]
    check(f"{label}: devices are the lab's hosts in address order", [d["ip"] for d in devices] == ORDER,
          [d["ip"] for d in devices])
    n = len(devices)
    check(f"{label}: counts", reply["summary"] == {"total": n, "known": 0, "unknown": n, "online": n},
          reply["summary"])
    check(f"{label}: range and deep flag", (reply["cidr"], reply["deep"]) == ("10.77.0.0/24", deep),
          (reply["cidr"], reply["deep"]))
    check(f"{label}: lasted at least the 1.3 s of SSDP listening", reply["durationMs"] >= 1300, reply["durationMs"])
    for d in devices:
        want = LAB.get(d["ip"])
        if want is None:
            continue
        prefix = want["mac"].replace(":", "")[:6]
        got_ssdp = d.get("ssdp", "")
        if want["ssdp"]:
            product, location = want["ssdp"]
            ssdp_ok = product in got_ssdp and got_ssdp.endswith(" " + location)
        else:
            ssdp_ok = got_ssdp == ""
        problems = {
            "mac": d.get("mac", "") == want["mac"],
            "vendor": d.get("vendor", "") == makers.get(prefix, ""),
            "hostname": (d.get("hostname", "") in want["hostnames"]) if want["hostnames"] else "hostname" not in d,
            "ssdp": ssdp_ok,
            "type": (d["type"], d["confidence"]) == (want["deep"] if deep else want["quick"]),
            "gateway": d.get("probableGateway", False) == want["gateway"],
            "services": d.get("services", []) == (want["services"] if deep else []),
            "online": d["online"] is True and d["known"] is False,
            "seenCount": d.get("seenCount") == seen,
            "sightings": bool(d.get("firstSeen")) and bool(d.get("lastSeen")),
        }
        bad = [k for k, ok in problems.items() if not ok]
        check(f"{label}: {d['ip']} reported rightly", not bad, f"wrong {bad} in {json.dumps(d, ensure_ascii=False)}")


def wait_for(predicate, seconds, every=0.1):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(every)
    return predicate()


def network_names(status):
    return [(n.get("name"), n.get("scanCidr")) for n in status.get("networks") or []]


def check_default_network_first(status, text):
    """The container bridge and the VPN's tun sort before lan0, and the tun carries the cheapest default
    route: the LAN comes first all the same, and the empty-body scans below sweep it."""
    check("status: the LAN first, then the container bridge, the VPN's tun last",
          network_names(status) == [("lan0", "10.77.0.0/24"), (BRIDGE, BRIDGE_RANGE), (VPN, VPN_RANGE)], text)


def check_no_default_route_keeps_name_order():
    """Without a default route the broadcast networks come in the order of their names, the tun after."""
    routes = subprocess.run(["ip", "-4", "route", "show", "default"], check=True, capture_output=True,
                            text=True).stdout.splitlines()
    for route in routes:
        subprocess.run(["ip", "route", "del"] + route.split(), check=True)
    try:
        status, text = request("GET", "/api/status")
        st = json.loads(text) if status == 200 else {}
        check("status without a default route: the broadcast networks by name, the tun after",
              network_names(st) == [(BRIDGE, BRIDGE_RANGE), ("lan0", "10.77.0.0/24"), (VPN, VPN_RANGE)], text)
    finally:
        for route in routes:
            subprocess.run(["ip", "route", "add"] + route.split(), check=True)


def check_label_survives_restart(agent):
    status, text = request("POST", "/api/device/label", {"mac": "98-9b-cb-4c-00-01", "userLabel": " Box ",
                                                          "known": True})
    check("label: accepted", (status, text) == (200, '{"ok":true}\n'), (status, text))
    agent.stop()
    saved = agent.devices_file().get(GW_KEY, {})
    check("label: written to devices.json", (saved.get("userLabel"), saved.get("known")) == ("Box", True), saved)
    again = Agent(agent.host)
    try:
        status, text = request("GET", "/api/devices")
        devices = json.loads(text) if status == 200 else []
        gw = next((d for d in devices if d.get("mac") == LAB[NET + "1"]["mac"]), {})
        check("label: still there after a restart", (gw.get("userLabel"), gw.get("known")) == ("Box", True), gw)
    finally:
        again.stop()


def check_label_lands_after_hold(host):
    """Windows: another program (an antivirus, an indexer) holds devices.json while a label is saved.
    A short hold is waited out by the save itself; after a long one the label reaches the file soon after
    the release, with no further request, and a restarted agent still has it."""
    holder = os.path.join(os.path.dirname(host.binary), "qf_child.exe")
    path = host.data_dir_text() + "\\devices.json"
    gw = LAB[NET + "1"]["mac"]

    def hold(ms):
        proc = subprocess.Popen(["wine", holder, "hold", path, str(ms)], env=host.env(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if proc.stdout.readline().strip() != "held":
            raise RuntimeError("the holder could not open devices.json")
        return proc

    def label_on_disk(agent):
        return agent.devices_file().get(GW_KEY, {}).get("userLabel")

    agent = Agent(host)
    try:
        short = hold(300)
        status, text = request("POST", "/api/device/label", {"mac": gw, "userLabel": "Box tenue", "known": True})
        check("held 300 ms: the label answers ok", (status, text) == (200, '{"ok":true}\n'), (status, text))
        check("held 300 ms: the save waited the hold out", label_on_disk(agent) == "Box tenue", label_on_disk(agent))
        short.wait(30)

        long = hold(3000)
        status, text = request("POST", "/api/device/label", {"mac": gw, "userLabel": "Box longtemps", "known": True})
        check("held 3 s: the label answers ok", (status, text) == (200, '{"ok":true}\n'), (status, text))
        check("held 3 s: the save met the held file", label_on_disk(agent) == "Box tenue", label_on_disk(agent))
        released = long.stdout.readline().strip() == "released"
        released_at = time.monotonic()
        long.wait(30)
        landed = released and wait_for(lambda: label_on_disk(agent) == "Box longtemps", 30, 0.02)
        took = time.monotonic() - released_at
        check("held 3 s: the label reaches the file with no further request", landed, f"{took:.1f} s")
        if landed:
            print(f"  on disk {took:.2f} s after the holder let go", flush=True)
    finally:
        agent.stop()
    again = Agent(host)
    try:
        status, text = request("GET", "/api/devices")
        devices = json.loads(text) if status == 200 else []
        label = next((d.get("userLabel") for d in devices if d.get("mac") == gw), None)
        check("held 3 s: the label survives a restart", label == "Box longtemps", label)
    finally:
        again.stop()


def run(host):
    makers_all, makers = vendor_rows()
    agent = None
    try:
        write_vendors(host.data_dir(), makers_all)
        agent = Agent(host)
        check_startup_lines(agent)

        status, text = request("GET", "/api/status")
        st = json.loads(text) if status == 200 else {}
        check("status: the vendor table written for the lab is in use", st.get("vendorDbEntries") == len(makers_all),
              text)
        check_default_network_first(st, text)
        check_no_default_route_keeps_name_order()
        status, text = request("GET", "/")
        check("the local page is served", status == 200 and "<!doctype html" in text.lower(), status)

        flush_neighbours()
        quick = scan({"cidr": "10.77.0.0/24"})
        check_devices("quick scan", quick, makers, deep=False, seen=1)
        saved = agent.devices_file()
        check("quick scan: devices.json holds every device", saved.get(GW_KEY, {}).get("seenCount") == 1 and
              saved.get("ip:" + AGENT_IP, {}).get("seenCount") == 1 and len(saved) == len(LAB), sorted(saved))
        check("quick scan: devices.json in the data folder",
              os.path.isfile(os.path.join(host.data_dir(), "devices.json")), host.data_dir())

        deep = scan({"deep": True})  # no range: the first local network's
        check_devices("deep scan of the default range", deep, makers, deep=True, seen=2)

        # The first pings of a sweep show in the emptied neighbour table: the scan holds its lock by then.
        flush_neighbours()
        first = {}
        runner = threading.Thread(target=lambda: first.update(reply=request("POST", "/api/scan", {"deep": True})))
        runner.start()
        check("the first scan starts its sweep", wait_for(lambda: neighbour_count() > 0, 30, 0.005))
        busy = request("POST", "/api/scan", b"not even json")
        runner.join()
        check("a scan during a scan gets 409", busy == (409, BUSY + "\n"), busy)
        check("the running scan still answers", first.get("reply", (0,))[0] == 200, first.get("reply"))

        flush_neighbours()
        before = agent.devices_file().get(GW_KEY, {}).get("seenCount", 0)
        client = socket.create_connection(("127.0.0.1", PORT))
        body = b'{"cidr":"10.77.0.0/24"}'
        client.sendall(b"POST /api/scan HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                       b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
        # Gone once the sweep has started, which then still has most of its four rounds of 350 ms to go.
        check("the abandoned scan starts its sweep", wait_for(lambda: neighbour_count() > 0, 30, 0.005))
        client.close()
        saved_again = wait_for(lambda: agent.devices_file().get(GW_KEY, {}).get("seenCount", 0) == before + 1, 30)
        check("a client gone during the sweep: the scan still merges and saves", saved_again,
              agent.devices_file().get(GW_KEY))
        pinged = neighbour_count()
        print(f"  {pinged} neighbour entries after the abandoned scan (a full sweep leaves 253)", flush=True)
        check("a client gone during the sweep: the remaining pings were never sent", pinged < 200,
              f"{pinged} neighbour entries after the scan (a full sweep leaves 253)")
        after = None
        for _ in range(50):
            status, text = request("POST", "/api/scan", b"")  # no body: the default network's range
            if status != 409:
                after = (status, json.loads(text) if status == 200 else text)
                break
            time.sleep(0.1)
        check("after the abandoned scan the next one is served", after is not None and after[0] == 200, after)
        if after and after[0] == 200:
            check("a scan with an empty body sweeps the LAN, not the VPN's cheaper default route",
                  after[1]["cidr"] == "10.77.0.0/24", after[1]["cidr"])
            answered = sorted(d["ip"] for d in after[1]["devices"] if d.get("ssdp"))
            check("a scan with an empty body hears the LAN's SSDP answers", answered == [NET + "1", NET + "20"],
                  answered)
            gw = next((d for d in after[1]["devices"] if d["ip"] == NET + "1"), {})
            check("every scan raised the gateway's seenCount", gw.get("seenCount") == before + 2, gw)
        check_label_survives_restart(agent)
        if isinstance(host, WineHost):
            check_label_lands_after_hold(host)
    except Exception as e:  # noqa: BLE001 - any surprise is a failed check with its reason
        check("the run went through", False, repr(e))
    finally:
        if agent:
            agent.stop()
            if failed:
                print("--- agent output\n" + agent.output())
        host.close()
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    args = sys.argv[1:]
    if not (len(args) == 1 or (len(args) == 3 and args[0] == "--wine")):
        sys.exit("usage: scan_e2e.py AGENT_BINARY | scan_e2e.py --wine WINEPREFIX AGENT_EXE")
    if not inside_lab():
        # Only ever started inside the lab: anywhere else the lab is missing, which is a failure.
        print("FAIL: not inside the lab's agent namespace (run through tests/lab/lab.sh exec agent)")
        sys.exit(1)
    binary = os.path.abspath(args[-1])
    sys.exit(run(WineHost(args[1], binary) if len(args) == 3 else LinuxHost(binary)))
