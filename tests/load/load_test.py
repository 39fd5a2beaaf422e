#!/usr/bin/env python3
"""The real agent binary under hostile load, inside a network namespace of its own (loopback only).

While idle connections, slow-header clients, clients that never finish their body and pipelined floods
run against it, a fresh client asks GET /api/status again and again: every one must be answered (200
within PROBE_LIMIT seconds), the agent's open descriptors and memory must stay bounded, and once the
load is gone they must come back down. Latency figures are printed, never asserted.

  load_test.py AGENT                 the test (a ctest test; exit 77 when not root)
  load_test.py --bench AGENT         the same load for longer, printing the figures; asserts nothing
  load_test.py --cap AGENT           the connection cap: the agent started with a descriptor limit that
                                     puts its cap below as many clients as the load has; beyond the cap
                                     each newcomer is told 503 and closed, nothing leaks, and once the
                                     clients go the agent serves again
Options: --seconds N (load time), --idle N, --slow N, --bodies N, --floods N, --agent-nofile N (the agent's
soft descriptor limit at start, 1024 by default as in a desktop session)."""
import argparse
import asyncio
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from namespaces import rerun_inside  # noqa: E402

PORT = 51337
HOST = "127.0.0.1"
PROBE_LIMIT = 5.0
STATUS = b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"
KEPT_STATUS = b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
# The cap run's descriptor limit, soft and hard, and the cap the agent derives from it (the limit less
# the 768 it keeps for its own work): below the load's 1,255 clients.
CAP_NOFILE = 1800
CAP = 1032
REFUSAL = (503, "close", b"503 Service Unavailable")


class Agent:
    def __init__(self, binary, nofile, fixed=False):
        """Starts the agent with `nofile` as its soft descriptor limit, and as its hard one too when
        `fixed` (then it cannot raise it)."""
        self.home = tempfile.mkdtemp(prefix="qf-load-")
        env = {"HOME": self.home, "XDG_CONFIG_HOME": self.home + "/.config", "PATH": "/usr/sbin:/usr/bin:/sbin:/bin"}

        def limit():
            hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
            resource.setrlimit(resource.RLIMIT_NOFILE, (nofile, nofile) if fixed else (min(nofile, hard), hard))

        self.proc = subprocess.Popen([binary], env=env, stderr=subprocess.DEVNULL, preexec_fn=limit)

    def fds(self):
        try:
            return len(os.listdir(f"/proc/{self.proc.pid}/fd"))
        except OSError:
            return -1

    def descriptor_limit(self):
        """The agent's soft descriptor limit now (it may have raised the one it started with)."""
        with open(f"/proc/{self.proc.pid}/limits") as f:
            for line in f:
                if line.startswith("Max open files"):
                    return int(line.split()[3])
        return -1

    def status_kb(self, key):
        try:
            with open(f"/proc/{self.proc.pid}/status") as f:
                for line in f:
                    if line.startswith(key + ":"):
                        return int(line.split()[1])
        except OSError:
            pass
        return -1

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        shutil.rmtree(self.home, ignore_errors=True)


async def exchange(request, limit):
    """One request on a fresh connection; (status code or None, seconds)."""
    start = time.monotonic()
    writer = None
    try:
        async with asyncio.timeout(limit):
            reader, writer = await asyncio.open_connection(HOST, PORT)
            writer.write(request)
            reply = await reader.read()
        code = int(reply.split(b" ", 2)[1]) if reply.startswith(b"HTTP/1.1 ") else None
        return code, time.monotonic() - start
    except (OSError, TimeoutError, ValueError, IndexError):
        return None, time.monotonic() - start
    finally:
        if writer:
            writer.close()


async def kept_exchange(request, limit):
    """One request on a fresh connection, read as far as its reply: (status, Connection header, body,
    writer), the writer still open when the agent keeps the connection; status None on failure."""
    writer = None
    try:
        async with asyncio.timeout(limit):
            reader, writer = await asyncio.open_connection(HOST, PORT)
            writer.write(request)
            head = (await reader.readuntil(b"\r\n\r\n")).decode("latin-1").split("\r\n")
            fields = dict(line.split(": ", 1) for line in head[1:] if ": " in line)
            connection = fields.get("Connection", "").lower()
            if connection == "close":
                body = await reader.read()
                writer.close()  # as a browser does once the reply has ended
                writer = None
            else:
                body = await reader.readexactly(int(fields.get("Content-Length", "0")))
        return int(head[0].split(" ", 2)[1]), connection, body, writer
    except (OSError, TimeoutError, ValueError, IndexError, asyncio.IncompleteReadError,
            asyncio.LimitOverrunError):
        if writer:
            writer.close()
        return None, "", b"", None


class Load:
    """The hostile clients. Each one reconnects whenever the agent closes it, so the pressure holds."""

    def __init__(self):
        self.running = True
        self.open = 0
        self.peak_open = 0
        self.closed_by_agent = {"idle": 0, "slow": 0, "body": 0}
        self.flood_replies = 0

    def opened(self, delta):
        self.open += delta
        self.peak_open = max(self.peak_open, self.open)

    async def connect(self):
        """A connection counted as open, or None after a pause when the agent refused it."""
        try:
            conn = await asyncio.open_connection(HOST, PORT)
        except OSError:
            await asyncio.sleep(0.1)
            return None
        self.opened(1)
        return conn

    async def held(self, kind, talk):
        while self.running:
            conn = await self.connect()
            if conn is None:
                continue
            reader, writer = conn
            try:
                await talk(reader, writer)
                if self.running:
                    self.closed_by_agent[kind] += 1
            except OSError:
                if self.running:
                    self.closed_by_agent[kind] += 1
            finally:
                self.opened(-1)
                writer.close()

    async def idle(self):
        async def talk(reader, writer):
            await reader.read()  # sends nothing; returns when the agent closes

        await self.held("idle", talk)

    async def slow_header(self):
        async def talk(reader, writer):
            for byte in STATUS:
                writer.write(bytes([byte]))
                await writer.drain()
                try:
                    async with asyncio.timeout(1.0):
                        if await reader.read(1) == b"":
                            return
                except TimeoutError:
                    pass
                if not self.running:
                    return
            await reader.read()

        await self.held("slow", talk)

    async def unfinished_body(self):
        async def talk(reader, writer):
            head = b"POST /api/device/label HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n"
            writer.write(head + b'{"mac": "' + b"A" * 4000)
            await writer.drain()
            await reader.read()  # the rest never comes

        await self.held("body", talk)

    async def flood(self, batch=200, reads=True):
        """Pipelined requests in batches; a flooder that never reads its replies holds its connection
        with the agent's writes blocked."""
        request = b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
        while self.running:
            conn = await self.connect()
            if conn is None:
                continue
            reader, writer = conn
            try:
                while self.running:
                    writer.write(request * batch)
                    await writer.drain()
                    if not reads:
                        await asyncio.sleep(0.5)
                        continue
                    seen, data = 0, b""
                    while seen < batch:
                        chunk = await reader.read(65536)
                        if not chunk:
                            raise ConnectionResetError
                        data = data[-16:] + chunk
                        seen += chunk.count(b"HTTP/1.1 200 ")
                    self.flood_replies += seen
            except OSError:
                pass
            finally:
                self.opened(-1)
                writer.close()


async def wait_until_serving(agent):
    for _ in range(200):
        if agent.proc.poll() is not None:
            return False
        code, _ = await exchange(STATUS, 1.0)
        if code == 200:
            return True
        await asyncio.sleep(0.05)
    return False


def p(sorted_values, q):
    if not sorted_values:
        return float("nan")
    return sorted_values[min(len(sorted_values) - 1, int(q * len(sorted_values)))]


async def probe_status(load, until, results):
    """A fresh client every 50 ms (several may be in flight when the agent is slow)."""
    pending = []
    while time.monotonic() < until:
        pending.append(asyncio.ensure_future(exchange(STATUS, PROBE_LIMIT)))
        await asyncio.sleep(0.05)
    results.extend(await asyncio.gather(*pending))


async def sample(agent, until, samples):
    while time.monotonic() < until:
        samples.append((agent.fds(), agent.status_kb("VmRSS")))
        await asyncio.sleep(0.25)


async def run(args):
    agent = Agent(args.agent, args.agent_nofile)
    failures = []
    try:
        if not await wait_until_serving(agent):
            print("FAIL: the agent did not start")
            return 1
        base_fds, base_rss = agent.fds(), agent.status_kb("VmRSS")
        fd_limit = agent.descriptor_limit()
        quiet = []
        await probe_status(None, time.monotonic() + 1.0, quiet)

        load = Load()
        clients = ([load.idle() for _ in range(args.idle)] + [load.slow_header() for _ in range(args.slow)] +
                   [load.unfinished_body() for _ in range(args.bodies)] +
                   [load.flood() for _ in range(args.floods)] + [load.flood(reads=False)])
        tasks = [asyncio.ensure_future(c) for c in clients]
        start = time.monotonic()
        # Connections first ramp up; status is asked for once they are all there.
        while load.open < len(tasks) and time.monotonic() - start < 10:
            await asyncio.sleep(0.05)
        ramp = time.monotonic() - start
        until = time.monotonic() + args.seconds
        results, samples = [], []
        await asyncio.gather(probe_status(load, until, results), sample(agent, until, samples))
        load.running = False
        for t in tasks:
            t.cancel()
        await asyncio.gather(*tasks, return_exceptions=True)

        # The agent closes its side once it notices the clients gone (at most the header time-out).
        after = time.monotonic() + 8
        while time.monotonic() < after and agent.fds() > base_fds + 2:
            await asyncio.sleep(0.1)
        end_fds, end_rss = agent.fds(), agent.status_kb("VmRSS")
        threads = agent.status_kb("Threads")

        def latencies(rs):
            return sorted(t * 1000 for code, t in rs if code == 200)

        under = latencies(results)
        unanswered = [r for r in results if r[0] != 200]
        peak_fds = max(s[0] for s in samples)
        peak_rss = max(s[1] for s in samples)
        q = latencies(quiet)
        print(f"load: {args.idle} idle, {args.slow} slow-header, {args.bodies} unfinished-body, "
              f"{args.floods}+1 pipelined-flood clients for {args.seconds:.0f} s "
              f"(ramp-up {ramp:.1f} s; agent soft descriptor limit at start {args.agent_nofile})")
        print(f"connections held by the clients: peak {load.peak_open}; closed by the agent and reopened: "
              + ", ".join(f"{k} {v}" for k, v in load.closed_by_agent.items()))
        print(f"pipelined replies read: {load.flood_replies}")
        print(f"status without load: {len(q)} answered, p50 {p(q, .5):.1f} ms, p99 {p(q, .99):.1f} ms")
        print(f"status under load: {len(under)}/{len(results)} answered, p50 {p(under, .5):.1f} ms, "
              f"p99 {p(under, .99):.1f} ms, max {p(under, 1):.1f} ms")
        print(f"agent descriptors: {base_fds} before, peak {peak_fds}, {end_fds} after (limit {fd_limit}); "
              f"RSS: {base_rss} kB before, peak {peak_rss} kB, {end_rss} kB after; threads {threads}")

        if agent.proc.poll() is not None:
            failures.append(f"the agent ended with status {agent.proc.returncode}")
        if unanswered:
            failures.append(f"{len(unanswered)} of {len(results)} status requests not answered 200 within "
                            f"{PROBE_LIMIT:.0f} s")
        if not results:
            failures.append("no status request was made")
        # Running out shows as the count at the limit: the agent then accepts only as others close.
        if peak_fds >= fd_limit - 8:
            failures.append(f"the agent ran out of descriptors: peak {peak_fds}, limit {fd_limit}")
        # Every descriptor is a client's connection or one of the agent's own few: nothing leaks.
        if peak_fds > base_fds + load.peak_open + 32:
            failures.append(f"peak descriptors {peak_fds} beyond {load.peak_open} connections held")
        if end_fds > base_fds + 2:
            failures.append(f"{end_fds} descriptors open after the load, {base_fds} before")
        # Generous: what the held connections may buffer, not a target.
        if peak_rss > base_rss + args.rss_growth_mb * 1024:
            failures.append(f"RSS grew by {(peak_rss - base_rss) // 1024} MB under load")
        if load.flood_replies == 0:
            failures.append("the pipelined floods got no reply")
    finally:
        agent.stop()
    if args.bench:
        return 0
    for f in failures:
        print("FAIL: " + f)
    print("PASS" if not failures else f"{len(failures)} failure(s)")
    return 1 if failures else 0


async def run_cap(args):
    """The load's number of clients, each holding a kept-alive connection after one status request,
    against an agent whose cap is below that number."""
    agent = Agent(args.agent, CAP_NOFILE, fixed=True)
    failures = []
    held = []
    try:
        if not await wait_until_serving(agent):
            print("FAIL: the agent did not start")
            return 1
        base_fds, fd_limit = agent.fds(), agent.descriptor_limit()
        clients = args.idle + args.slow + args.bodies + args.floods + 1
        # In batches, each read to its reply: the refusals in flight stay few, so that every newcomer
        # beyond the cap is told why rather than closed without a word.
        replies = []
        start = time.monotonic()
        for first in range(0, clients, 32):
            batch = await asyncio.gather(*(kept_exchange(KEPT_STATUS, PROBE_LIMIT)
                                           for _ in range(first, min(first + 32, clients))))
            replies += batch
            held += [r[3] for r in batch if r[3] is not None]
        ramp = time.monotonic() - start
        served = sum(1 for r in replies if r[0] == 200 and r[3] is not None)
        refusals = [r[:3] for r in replies if r[0] != 200]
        full_fds = agent.fds()
        # Fresh clients while every place is taken.
        probes = [(await kept_exchange(STATUS, PROBE_LIMIT))[:3] for _ in range(5)]
        probe_fds = agent.fds()

        for w in held:
            w.close()
        held = []
        again, waited = None, time.monotonic()
        while time.monotonic() - waited < 10:
            again = await kept_exchange(STATUS, PROBE_LIMIT)
            if again[0] == 200:
                break
            await asyncio.sleep(0.1)
        waited = time.monotonic() - waited
        after = time.monotonic() + 8
        while time.monotonic() < after and agent.fds() > base_fds + 2:
            await asyncio.sleep(0.1)
        end_fds = agent.fds()

        print(f"cap: {clients} clients against a descriptor limit of {fd_limit} (ramp-up {ramp:.1f} s): "
              f"{served} served and held, {len(refusals)} refused")
        print("refusals: " + ", ".join(f"{n} x {r}" for r, n in count(refusals).items()))
        print("status while full: " + ", ".join(f"{n} x {r}" for r, n in count(probes).items()))
        print(f"status after the clients went: {again[0]} after {waited:.1f} s")
        print(f"agent descriptors: {base_fds} before, {full_fds} with every place taken, {probe_fds} after "
              f"the refused probes, {end_fds} after the clients went")

        if agent.proc.poll() is not None:
            failures.append(f"the agent ended with status {agent.proc.returncode}")
        if fd_limit != CAP_NOFILE:
            failures.append(f"the agent's descriptor limit is {fd_limit}, not {CAP_NOFILE}")
        if served != CAP:
            failures.append(f"{served} connections served at once, the cap is {CAP}")
        bad = [r for r in refusals + probes if r != REFUSAL]
        if bad or not refusals:
            failures.append(f"{len(bad)} newcomers beyond the cap not told 503 and closed: {count(bad)}")
        # A refusal holds a descriptor only while it is written; the served connections hold one each.
        if full_fds > base_fds + served + 8 or probe_fds > full_fds + 2:
            failures.append(f"descriptors: {full_fds} with {served} held, {probe_fds} after the refusals, "
                            f"{base_fds} before")
        if again[0] != 200:
            failures.append(f"status not served again once the clients went: {again[:3]}")
        if end_fds > base_fds + 2:
            failures.append(f"{end_fds} descriptors open after the clients went, {base_fds} before")
    finally:
        for w in held:
            w.close()
        agent.stop()
    for f in failures:
        print("FAIL: " + f)
    print("PASS" if not failures else f"{len(failures)} failure(s)")
    return 1 if failures else 0


def count(items):
    out = {}
    for item in items:
        out[item] = out.get(item, 0) + 1
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("agent")
    parser.add_argument("--bench", action="store_true")
    parser.add_argument("--cap", action="store_true")
    parser.add_argument("--seconds", type=float)
    parser.add_argument("--idle", type=int, default=1000)
    parser.add_argument("--slow", type=int, default=200)
    parser.add_argument("--bodies", type=int, default=50)
    parser.add_argument("--floods", type=int, default=4)
    parser.add_argument("--agent-nofile", type=int, default=1024)
    parser.add_argument("--rss-growth-mb", type=int, default=256)
    args = parser.parse_args()
    if args.seconds is None:
        args.seconds = 60.0 if args.bench else 12.0
    # 127.0.0.1:51337 is private, and nothing can leave.
    rerun_inside([os.path.abspath(__file__), *sys.argv[1:]], ["-n"], "the load test")
    # The clients' own descriptors: root may raise its hard limit when it is too low.
    need = args.idle + args.slow + args.bodies + args.floods + 400
    hard = max(resource.getrlimit(resource.RLIMIT_NOFILE)[1], need)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    return asyncio.run(run_cap(args) if args.cap else run(args))


if __name__ == "__main__":
    sys.exit(main())
