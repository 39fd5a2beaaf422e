"""Running a test script inside namespaces of its own (as root)."""
import os
import subprocess
import sys


def rerun_inside(argv, unshare_flags, why):
    """Runs the script again under `unshare` with the given flags and exits with its status, unless it
    already runs there (then returns, with loopback up). Exits 77 when not root; `why` says what for."""
    if os.environ.get("QF_OWN_NAMESPACES") == "1":
        if "-m" in unshare_flags:
            subprocess.run(["mount", "--make-rprivate", "/"], check=True)
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return
    if os.geteuid() != 0:
        print(f"SKIP: {why} needs root for namespaces of its own")
        sys.exit(77)
    env = dict(os.environ, QF_OWN_NAMESPACES="1")
    sys.exit(subprocess.run(["unshare", *unshare_flags, sys.executable, *argv], env=env).returncode)
