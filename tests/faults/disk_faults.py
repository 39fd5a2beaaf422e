#!/usr/bin/env python3
"""Faults on disk under the real agent binary, one per run, in a private mount and network namespace:

  full        the data folder on a small tmpfs that is filled to the last byte
  readonly    the data folder remounted read-only
  removed     the data folder removed while the agent runs
  directory   devices.json replaced by a directory
  unreadable  devices.json made mode 000 while the agent, running as an unprivileged user, holds it;
              then the agent restarted while it is still unreadable

For each: labels are saved first; during the fault every label call still answers 200 {"ok": true} (a
failed save is not the client's business), a bad body still gets its 400, and the device list holds
everything; devices.json, whenever it is a file, parses and holds every label saved before the fault
(at that value or a later one); once the fault goes away the labels reach devices.json with no further
request (a failed save is tried again in the background: full disk, read-only folder, directory), the
next save writes everything, and a restarted agent lists it all. (A file locked by another program is a Windows notion: Linux locks are advisory and
stop neither the agent's read nor its rename, so there is no such case here.)

  disk_faults.py AGENT FAULT       exit 77 when not root"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from namespaces import rerun_inside  # noqa: E402

PORT = 51337
NOBODY = 65534
FAULTS = ("full", "readonly", "removed", "directory", "unreadable")


def http(method, path, body=None, timeout=10):
    """(status, body text) of one request on its own connection."""
    data = b"" if body is None else (body if isinstance(body, bytes) else json.dumps(body).encode())
    head = f"{method} {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: {len(data)}\r\n\r\n"
    with socket.create_connection(("127.0.0.1", PORT), timeout=timeout) as s:
        s.sendall(head.encode() + data)
        reply = b""
        while chunk := s.recv(65536):
            reply += chunk
    header, _, text = reply.partition(b"\r\n\r\n")
    return int(header.split(b" ", 2)[1]), text.decode("utf-8")


class Agent:
    def __init__(self, binary, home, user=None):
        self.binary, self.home, self.user = binary, home, user
        self.proc = None

    @property
    def data(self):
        return os.path.join(self.home, ".config", "Quillfen", "NetworkAgent")

    def start(self):
        env = {"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
               "PATH": "/usr/sbin:/usr/bin:/sbin:/bin"}
        cmd = [self.binary]
        if self.user is not None:
            cmd = ["setpriv", f"--reuid={self.user}", f"--regid={self.user}", "--clear-groups", *cmd]
        self.proc = subprocess.Popen(cmd, env=env, stderr=subprocess.DEVNULL)
        for _ in range(200):
            try:
                if http("GET", "/api/status", timeout=1)[0] == 200:
                    return
            except OSError:
                pass
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        raise SystemExit("FAIL: the agent did not start")

    def stop(self):
        if self.proc:
            self.proc.kill()
            self.proc.wait()
            self.proc = None


class Check:
    def __init__(self):
        self.failures = 0

    def __call__(self, what, ok, detail=""):
        print(("ok: " if ok else "FAIL: ") + what + ("" if ok else f" ({detail})"), flush=True)
        self.failures += 0 if ok else 1
        return ok


class Scenario:
    """Labels set so far (key -> every label it was given, in order) and what must hold of them."""

    def __init__(self, agent, check):
        self.agent, self.check = agent, check
        self.history = {}
        self.saved = {}  # key -> label that a save before the fault put on disk

    def label(self, n, text):
        mac = f"02:00:00:00:00:{n:02X}"
        status, body = http("POST", "/api/device/label", {"mac": mac, "userLabel": text, "known": True})
        self.history.setdefault("mac:" + mac, []).append(text)
        return status == 200 and body == '{"ok":true}\n', f"{status} {body!r}"

    def label_all(self, ns, text, what):
        results = [self.label(n, f"{text} {n}") for n in ns]
        bad = [detail for ok, detail in results if not ok]
        self.check(what, not bad, bad[:3])

    def on_disk(self):
        path = os.path.join(self.agent.data, "devices.json")
        with open(path, encoding="utf-8") as f:
            return json.load(f)

    def listed(self):
        status, body = http("GET", "/api/devices")
        return {"mac:" + d["mac"]: d.get("userLabel", "") for d in json.loads(body)} if status == 200 else None

    def before_fault(self):
        self.label_all(range(0, 20), "avant " + "x" * 200, "labels saved before the fault")
        self.saved = {k: v[-1] for k, v in self.history.items()}
        self.check("devices.json holds them", self.file_keeps_saved(allow_missing=False))

    def file_keeps_saved(self, allow_missing=True):
        """devices.json, when it is a file, parses and holds every label saved before the fault, at that
        value or a later one."""
        path = os.path.join(self.agent.data, "devices.json")
        if not os.path.isfile(path):
            return allow_missing
        try:
            disk = self.on_disk()
        except (OSError, ValueError):
            return False
        return all(disk.get(k, {}).get("userLabel") in self.history[k][self.history[k].index(v):]
                   for k, v in self.saved.items())

    def during_fault(self, saves_fail=True):
        self.label_all(list(range(10, 15)) + list(range(20, 30)), "pendant", "label calls answer ok during the fault")
        if saves_fail:  # else the fault is not there
            path = os.path.join(self.agent.data, "devices.json")
            self.check("the saves did fail", not os.path.isfile(path) or "pendant" not in open(path).read())
        status, body = http("POST", "/api/device/label", b"{not json")
        self.check("a bad body still gets 400 JSON invalide", (status, body) == (400, "JSON invalide\n"), body)
        want = {k: v[-1] for k, v in self.history.items()}
        self.check("the device list holds every label", self.listed() == want, self.listed())
        self.check("devices.json is not damaged and loses nothing saved", self.file_keeps_saved())

    def lands_unasked(self, cleared_at):
        """The labels set during the fault reach devices.json with no further request."""
        want = {k: v[-1] for k, v in self.history.items()}

        def landed():
            try:
                return {k: r.get("userLabel", "") for k, r in self.on_disk().items()} == want
            except (OSError, ValueError):
                return False
        deadline = time.monotonic() + 40  # the waits between retries grow up to 30 s
        while not landed() and time.monotonic() < deadline:
            time.sleep(0.05)
        took = time.monotonic() - cleared_at
        if self.check("the labels reach devices.json with no further request", landed(), f"{took:.1f} s"):
            print(f"  on disk {took:.2f} s after the fault went away", flush=True)

    def after_fault(self, what="the next save after the fault writes everything"):
        self.label_all([30], "apres", "a label call after the fault")
        want = {k: v[-1] for k, v in self.history.items()}
        try:
            disk = {k: r.get("userLabel", "") for k, r in self.on_disk().items()}
        except (OSError, ValueError) as e:
            disk = repr(e)
        self.check(what, disk == want, f"{disk if isinstance(disk, str) else len(disk)} vs {len(want)}")
        self.agent.stop()
        self.agent.start()
        self.check("a restarted agent lists every label", self.listed() == want, self.listed())


def fill(folder):
    """Writes into `folder` until its file system is full; the filler's path."""
    filler = os.path.join(folder, "filler")
    fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o600)
    try:
        while os.write(fd, b"\0" * 4096) > 0:
            pass
    except OSError:
        pass
    finally:
        os.close(fd)
    return filler


def run(fault, binary, base, check):
    agent = Agent(binary, base, NOBODY if fault == "unreadable" else None)
    if fault == "unreadable":
        os.chown(base, NOBODY, NOBODY)
    try:
        agent.start()
        faulted(fault, agent, check)
    finally:
        agent.stop()


def faulted(fault, agent, check):
    s = Scenario(agent, check)
    s.before_fault()
    devices = os.path.join(agent.data, "devices.json")
    if fault == "full":
        filler = fill(agent.data)
        s.during_fault()
        os.remove(filler)
        s.lands_unasked(time.monotonic())
    elif fault == "readonly":
        subprocess.run(["mount", "--bind", agent.data, agent.data], check=True)
        subprocess.run(["mount", "-o", "remount,bind,ro", agent.data], check=True)
        s.during_fault()
        subprocess.run(["umount", agent.data], check=True)
        s.lands_unasked(time.monotonic())
    elif fault == "removed":
        # Nobody puts the folder back: the agent makes it again for its next save.
        shutil.rmtree(os.path.dirname(agent.data))
        s.during_fault(saves_fail=False)
    elif fault == "directory":
        os.remove(devices)
        os.makedirs(os.path.join(devices, "inside"))
        s.during_fault()
        shutil.rmtree(devices)
        s.lands_unasked(time.monotonic())
    elif fault == "unreadable":
        os.chmod(devices, 0)
        s.during_fault(saves_fail=False)  # a rename replaces a file that cannot be read
        # Unreadable at start as well: the agent starts without its labels and must not write over them.
        old = open(devices, "rb").read()
        os.chmod(devices, 0)
        agent.stop()
        agent.start()
        s.check("started with devices.json unreadable: nothing listed", s.listed() == {}, s.listed())
        s.label(31, "au demarrage")
        kept = os.path.join(agent.data, "devices.json.unreadable-1")
        s.check("the unreadable file is kept aside unchanged",
                os.path.exists(kept) and open(kept, "rb").read() == old)
        return
    s.after_fault()


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in FAULTS:
        print(__doc__)
        return 2
    binary, fault = os.path.abspath(sys.argv[1]), sys.argv[2]
    # Mounts vanish with the namespace, and 127.0.0.1:51337 is private.
    rerun_inside([os.path.abspath(__file__), *sys.argv[1:]], ["-m", "-n"], "the disk fault test")
    base = tempfile.mkdtemp(prefix=f"qf-fault-{fault}-")
    os.chmod(base, 0o755)
    check = Check()
    try:
        if fault == "full":
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,mode=0755", "tmpfs", base], check=True)
        run(fault, binary, base, check)
    finally:
        if fault == "full":
            subprocess.run(["umount", "-l", base])
        shutil.rmtree(base, ignore_errors=True)
    print("PASS" if not check.failures else f"{check.failures} failure(s)")
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
