#!/usr/bin/env python3
"""Soak of the real agent in the lab (run inside the lab's agent namespace; bench/soak.sh does that):
SCANS scans of 10.77.0.0/24 back to back, quick and deep mixed (every third is deep), while one client
sets labels and another lists the devices, both without pause. The agent's RSS, open descriptors and
threads are sampled every second; the first, peak and last are printed. Every scan must return every
lab device and devices.json must hold every label set at the end; exit status 1 otherwise.
  soak.py AGENT [SCANS]"""
import http.client
import json
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lab"))
import scan_e2e as lab  # noqa: E402  (the lab's ground truth and vendor rows)

PORT = 51337


def call(method, path, body=None, timeout=120):
    conn = http.client.HTTPConnection("127.0.0.1", PORT, timeout=timeout)
    try:
        headers = {"Content-Type": "application/json"} if body is not None else {}
        conn.request(method, path, body=json.dumps(body) if body is not None else None, headers=headers)
        reply = conn.getresponse()
        return reply.status, reply.read()
    finally:
        conn.close()


class Sampler(threading.Thread):
    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.rows, self.running = pid, [], True

    def one(self):
        with open(f"/proc/{self.pid}/status") as f:
            fields = dict(line.split(":", 1) for line in f)
        fds = len(os.listdir(f"/proc/{self.pid}/fd"))
        return int(fields["VmRSS"].split()[0]), fds, int(fields["Threads"])

    def run(self):
        while self.running:
            try:
                self.rows.append(self.one())
            except (OSError, KeyError):
                pass
            time.sleep(1.0)


class Caller(threading.Thread):
    """Calls `step` back to back until stopped; counts its calls and failures."""

    def __init__(self, step):
        super().__init__(daemon=True)
        self.step, self.calls, self.failures, self.running = step, 0, [], True

    def run(self):
        while self.running:
            try:
                self.step(self)
            except (OSError, http.client.HTTPException, ValueError) as e:
                self.failures.append(repr(e))
            self.calls += 1
            time.sleep(0.05)


def main():
    binary = os.path.abspath(sys.argv[1])
    scans = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    if not lab.inside_lab():
        print("SKIP: run inside the lab's agent namespace (bench/soak.sh)")
        return 77
    host = lab.LinuxHost(binary)
    rows, _ = lab.vendor_rows()
    lab.write_vendors(host.data_dir(), rows)
    agent = subprocess.Popen(host.command(), env=host.env(), stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            try:
                if call("GET", "/api/status", timeout=2)[0] == 200:
                    break
            except OSError:
                time.sleep(0.1)
        return soak(agent, host, scans)
    finally:
        agent.kill()
        agent.wait()
        host.close()


def soak(agent, host, scans):
    labels = {}  # device key -> the last label set on it
    macs = [info["mac"] for info in lab.LAB.values() if info["mac"]]

    def label(caller):
        n = caller.calls
        # The lab's devices (seen by every scan) and devices no scan sees, one new one per ten calls.
        mac = macs[n % len(macs)] if n % 10 else f"02:00:00:00:{n // 2560 % 256:02X}:{n // 10 % 256:02X}"
        text = f"soak {n}"
        status, body = call("POST", "/api/device/label", {"mac": mac, "userLabel": text, "known": n % 2 == 0})
        if status != 200 or json.loads(body) != {"ok": True}:
            caller.failures.append(f"label {status} {body[:80]!r}")
        else:
            labels["mac:" + mac] = text

    def listing(caller):
        status, body = call("GET", "/api/devices")
        if status != 200 or not isinstance(json.loads(body), list):
            caller.failures.append(f"devices {status}")

    sampler = Sampler(agent.pid)
    sampler.start()
    callers = [Caller(label), Caller(listing)]
    for c in callers:
        c.start()
    want = set(lab.LAB)
    missing, failures, kinds = [], [], {"quick": 0, "deep": 0}
    started = time.monotonic()
    for i in range(scans):
        deep = i % 3 == 2
        status, body = call("POST", "/api/scan", {"cidr": "10.77.0.0/24", "deep": deep})
        if status != 200:
            failures.append(f"scan {i}: {status} {body[:80]!r}")
            continue
        kinds["deep" if deep else "quick"] += 1
        got = {d["ip"] for d in json.loads(body)["devices"]}
        if want - got:
            missing.append((i, sorted(want - got)))
        if (i + 1) % 25 == 0:
            print(f"{i + 1} scans, {time.monotonic() - started:.0f} s", flush=True)
    for c in callers:
        c.running = False
    for c in callers:
        c.join()
    sampler.running = False
    sampler.join()
    elapsed = time.monotonic() - started

    with open(os.path.join(host.data_dir(), "devices.json"), encoding="utf-8") as f:
        saved = json.load(f)
    lost = {k: v for k, v in labels.items() if saved.get(k, {}).get("userLabel") != v}

    s = sampler.rows
    print(f"{kinds['quick']} quick and {kinds['deep']} deep scans in {elapsed:.0f} s "
          f"({elapsed / max(1, scans):.2f} s each), {callers[0].calls} label calls, "
          f"{callers[1].calls} device lists, {len(s)} samples")
    for name, col, unit in (("RSS", 0, " kB"), ("descriptors", 1, ""), ("threads", 2, "")):
        v = [r[col] for r in s]
        if v:
            print(f"{name}: first {v[0]}{unit}, peak {max(v)}{unit}, last {v[-1]}{unit}")
    print(f"scans missing a lab device: {len(missing)} {missing[:5]}")
    print(f"labels set: {len(labels)} devices; missing or stale in devices.json: {len(lost)} "
          f"{list(lost.items())[:5]}; records in devices.json: {len(saved)}")
    problems = failures + callers[0].failures + callers[1].failures
    print(f"failed calls: {len(problems)} {problems[:5]}")
    ok = not missing and not lost and not problems and agent.poll() is None
    print("soak: " + ("every scan complete, devices.json complete" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
