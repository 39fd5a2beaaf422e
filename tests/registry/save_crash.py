#!/usr/bin/env python3
"""Kills a process that keeps saving a growing registry with SIGKILL at random moments; after every
kill devices.json must load and hold one whole snapshot, never fewer records than before."""
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROUNDS = 25


def main():
    tool = sys.argv[1]
    seed = int(os.environ.get("QF_CRASH_SEED", time.time_ns()))
    rng = random.Random(seed)
    print(f"seed {seed}")
    data = tempfile.mkdtemp(prefix="qf-crash-")
    last = 0
    try:
        for round_ in range(ROUNDS):
            child = subprocess.Popen([tool, "grow", data], stdout=subprocess.PIPE, text=True)
            try:
                if child.stdout.readline().strip() != "ready":
                    sys.exit(f"round {round_}: the child did not start")
                time.sleep(rng.uniform(0.0, 0.25))
            finally:
                child.send_signal(signal.SIGKILL)
                child.wait(timeout=30)
            check = subprocess.run([tool, "check", data], capture_output=True, text=True, timeout=60)
            if check.returncode != 0:
                sys.exit(f"round {round_}: {check.stderr.strip()}")
            count = int(check.stdout)
            if count < last:
                sys.exit(f"round {round_}: {count} records after {last}: an older snapshot came back")
            print(f"round {round_}: {count} records")
            last = count
        if last == 0:
            sys.exit("no save completed in any round")
    finally:
        shutil.rmtree(data, ignore_errors=True)


if __name__ == "__main__":
    main()
