#!/usr/bin/env python3
"""A local HTTPS stand-in for the OUI registry, for tests and benchmarks only.

Usage: registry_server.py WORKDIR

Makes a throw-away certificate authority (WORKDIR/ca.pem) and a server certificate for 127.0.0.1,
serves the files of WORKDIR/files on 127.0.0.1 at an ephemeral port, prints that port on one line,
and runs until its standard input closes or it is killed.

Paths (NAME is a path inside WORKDIR/files, folders allowed, so that a folder can hold a whole registry
of several lists and its address be the base that the lists' paths are appended to):
  /files/NAME          the file as it is
  /gzip/NAME           the file gzip-encoded; 406 when the client does not accept gzip
  /redirect/N/NAME     N redirects in a row, then /files/NAME
  /plain/PORT/NAME     a redirect to plain http://127.0.0.1:PORT/NAME
  /status/CODE[/...]   that status with a short body, whatever follows the code
  /cut/NAME            announces the whole file, sends its first half, then closes the connection
  /stall/NAME          announces the whole file, sends its first half, then sends nothing for 60 s
  /either/A/B/NAME     A/NAME to the first request of this NAME, B/NAME to the next, and so on
A file of its own can misbehave, whatever the path's kind: when NAME is missing, NAME.status (holding
a code) answers that status, and NAME.cut is served as /cut would serve it.
Like the registry's front end, it answers 418 to a client that does not name itself as the agent.
"""
import gzip
import http.server
import os
import ssl
import subprocess
import sys
import threading
import time

AGENT = "QuillfenNetworkAgent/"


def make_certificates(work):
    def run(*args):
        subprocess.run(["openssl", *args], cwd=work, check=True, capture_output=True)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=Quillfen test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(work, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                "basicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    files = ""
    either_lock = threading.Lock()
    either_counts = {}

    def log_message(self, *args):
        pass

    def reply(self, code, body=b"", headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def read(self, name):
        parts = [p for p in name.split("/") if p]
        if not parts or any(p in (".", "..") for p in parts):
            return None
        path = os.path.join(self.files, *parts)
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def do_GET(self):
        try:
            self.route()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass  # the client stopped reading, as it may

    def route(self):
        if AGENT not in self.headers.get("User-Agent", ""):
            return self.reply(418, b"I'm a teapot\n")
        parts = self.path.split("/")[1:]
        kind, rest = parts[0], parts[1:]
        if kind == "status" and rest:
            return self.reply(int(rest[0]), b"status page\n")
        if kind == "redirect" and len(rest) >= 2:
            n, name = int(rest[0]), "/".join(rest[1:])
            to = f"/redirect/{n - 1}/{name}" if n > 1 else f"/files/{name}"
            return self.reply(302, b"moved\n", [("Location", to)])
        if kind == "plain" and len(rest) >= 2:
            to = f"http://127.0.0.1:{int(rest[0])}/" + "/".join(rest[1:])
            return self.reply(302, b"moved\n", [("Location", to)])
        if kind == "either" and len(rest) >= 3:
            name = "/".join(rest[2:])
            with Handler.either_lock:
                count = Handler.either_counts.get(name, 0)
                Handler.either_counts[name] = count + 1
            kind, rest = "files", [rest[count % 2], *rest[2:]]
        name = "/".join(rest)
        data = self.read(name)
        if data is None:
            return self.misbehave(name)
        if kind == "files":
            return self.reply(200, data, [("Content-Type", "text/csv")])
        if kind == "gzip":
            if "gzip" not in self.headers.get("Accept-Encoding", ""):
                return self.reply(406, b"gzip only\n")
            return self.reply(200, gzip.compress(data), [("Content-Encoding", "gzip")])
        if kind in ("cut", "stall"):
            return self.cut(data, stall=kind == "stall")
        return self.reply(404, b"not found\n")

    def misbehave(self, name):
        code = self.read(name + ".status")
        if code is not None:
            return self.reply(int(code), b"status page\n")
        data = self.read(name + ".cut")
        if data is not None:
            return self.cut(data, stall=False)
        return self.reply(404, b"not found\n")

    def cut(self, data, stall):
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data[: len(data) // 2])
        self.wfile.flush()
        if stall:
            time.sleep(60)
        self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64

    def handle_error(self, request, client_address):
        pass


def main():
    work = sys.argv[1]
    os.makedirs(os.path.join(work, "files"), exist_ok=True)
    make_certificates(work)
    Handler.files = os.path.join(work, "files")
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(work, "server.pem"), os.path.join(work, "server.key"))
    # The handshake happens in each request's own thread, so a slow client holds up no one else.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()  # the parent holds the other end; it closes when the parent ends
    os._exit(0)


if __name__ == "__main__":
    main()
