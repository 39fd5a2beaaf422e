#!/usr/bin/env python3
"""Faults on disk under the real agent binary, one per run, in a private mount and network namespace:

  full        the data folder on a small tmpfs that is filled to the last byte
  readonly    the data folder remounted read-only
  removed     the data folder removed while the agent runs
  directory   devices.json replaced by a directory
  unreadable  devices.json made mode 000 while the agent, running as an unprivileged user, holds it;
              then the agent restarted while it is still unreadable
  ending      the agent ended by SIGTERM, SIGINT and SIGHUP (as systemd's stop at logout, a terminal's
              Ctrl-C or its closing do) while a label's save is behind: the read-only folder is
              writable again, but the background retry is not due yet

For each: labels are saved first; during the fault every label call still answers 200 {"ok": true} (a
failed save is not the client's business), a bad body still gets its 400, and the device list holds
everything; devices.json, whenever it is a file, parses and holds every label saved before the fault
(at that value or a later one); once the fault goes away the labels reach devices.json with no further
request (a failed save is tried again in the background: full disk, read-only folder, directory), the
next save writes everything, and a restarted agent lists it all. The agent's log says once that the
saves fail, with the file and the reason, and once that a save landed again, however many retries failed
in between. An agent asked to end saves what is behind first, and otherwise ends as it always did. (A file locked by another program is a Windows notion: Linux locks are advisory and
stop neither the agent's read nor its rename, so there is no such case here.)

  disk_faults.py AGENT FAULT       exit 77 when not root"""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from namespaces import rerun_inside  # noqa: E402

PORT = 51337
NOBODY = 65534
FAULTS = ("full", "readonly", "removed", "directory", "unreadable", "ending")
FAILED = "Echec de l'enregistrement de "
LANDED = " reussi apres echec"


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
        self.log = os.path.join(home, "agent.log")  # standard error of every run, one after the other

    @property
    def data(self):
        return os.path.join(self.home, ".config", "Quillfen", "NetworkAgent")

    def start(self):
        env = {"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
               "PATH": "/usr/sbin:/usr/bin:/sbin:/bin"}
        cmd = [self.binary]
        if self.user is not None:
            cmd = ["setpriv", f"--reuid={self.user}", f"--regid={self.user}", "--clear-groups", *cmd]
        with open(self.log, "ab") as log:
            self.proc = subprocess.Popen(cmd, env=env, stderr=log)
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

    def save_lines(self):
        """The log's lines about devices.json saves that failed or landed again."""
        with open(self.log, encoding="utf-8") as f:
            return [line.rstrip("\n") for line in f if "devices.json" in line and (FAILED in line or LANDED in line)]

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


def logged_once_each(agent, check, reason):
    """One line for the stretch of failed saves, naming the file and the reason, then one for the save
    that landed. The landed line follows the file's replacement, so it may come a moment after the file."""
    deadline = time.monotonic() + 5
    lines = agent.save_lines()
    while len(lines) < 2 and time.monotonic() < deadline:
        time.sleep(0.05)
        lines = agent.save_lines()
    path = os.path.join(agent.data, "devices.json")
    check("the log says once that the saves fail, with the file and the reason, and once that one landed",
          len(lines) == 2 and f"{FAILED}{path} : " in lines[0] and reason in lines[0]
          and lines[1].endswith(f"Enregistrement de {path}{LANDED}"), lines)


def run(fault, binary, base, check):
    if fault == "ending":
        return ending(binary, base, check)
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
        logged_once_each(agent, check, "No space left on device")
    elif fault == "readonly":
        subprocess.run(["mount", "--bind", agent.data, agent.data], check=True)
        subprocess.run(["mount", "-o", "remount,bind,ro", agent.data], check=True)
        s.during_fault()
        subprocess.run(["umount", agent.data], check=True)
        s.lands_unasked(time.monotonic())
        logged_once_each(agent, check, "Read-only file system")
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
        logged_once_each(agent, check, "Is a directory")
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


def read_only(folder, on):
    if on:
        subprocess.run(["mount", "--bind", folder, folder], check=True)
        subprocess.run(["mount", "-o", "remount,bind,ro", folder], check=True)
    else:
        subprocess.run(["umount", folder], check=True)


def ending(binary, base, check):
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        agent = Agent(binary, base)
        agent.start()
        s = Scenario(agent, check)
        s.label_all([40], "avant", f"{sig.name}: a label saved")
        read_only(agent.data, True)
        failed_at = time.monotonic()
        s.label_all([41], f"en attente {sig.name}", f"{sig.name}: a label answered ok while its save fails")
        check(f"{sig.name}: its save did fail",
              f"en attente {sig.name}" not in open(os.path.join(agent.data, "devices.json")).read())
        # The retries 1 s and 3 s after the failure fail as well; the next one is due 7 s after it.
        time.sleep(3.4)
        read_only(agent.data, False)
        agent.proc.send_signal(sig)
        status = agent.proc.wait(10)
        ended_at = time.monotonic()
        agent.proc = None
        check(f"{sig.name}: the agent ended before the next retry was due (else this run shows nothing)",
              ended_at - failed_at < 6.9, f"{ended_at - failed_at:.1f} s")
        check(f"{sig.name}: ended as the signal ends a process", status == -sig, status)
        disk = s.on_disk()
        check(f"{sig.name}: the waiting label is in devices.json",
              disk.get("mac:02:00:00:00:00:29", {}).get("userLabel") == f"en attente {sig.name} 41", disk)
        check(f"{sig.name}: the log says the save failed, then that it landed",
              [FAILED in x for x in agent.save_lines()[-2:]] == [True, False], agent.save_lines())
    # With nothing behind, the end writes nothing.
    agent = Agent(binary, base)
    agent.start()
    Scenario(agent, check).label_all([42], "rien en attente", "a label saved")
    devices = os.path.join(agent.data, "devices.json")
    before = os.stat(devices)
    agent.proc.send_signal(signal.SIGTERM)
    status = agent.proc.wait(10)
    agent.proc = None
    after = os.stat(devices)
    check("nothing behind: SIGTERM ends the agent as it ends a process", status == -signal.SIGTERM, status)
    check("nothing behind: devices.json is not written at the end",
          (before.st_ino, before.st_mtime_ns) == (after.st_ino, after.st_mtime_ns))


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
