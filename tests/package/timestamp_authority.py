#!/usr/bin/env python3
"""A throwaway RFC 3161 time-stamping authority on 127.0.0.1, for the signing tests: each query posted
to it is answered by `openssl ts -reply` with the certificate and key in DIR (tsa.pem, tsa.key, made by
signing.sh). It listens on a port the system picks, writes that port to DIR/port once it listens, and
serves until it is killed.
Usage: timestamp_authority.py DIR"""
import http.server
import os
import subprocess
import sys
import tempfile

folder = sys.argv[1]
config = os.path.join(folder, "tsa.cnf")


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with tempfile.TemporaryDirectory(dir=folder) as work:
            query_file = os.path.join(work, "query.tsq")
            reply_file = os.path.join(work, "reply.tsr")
            with open(query_file, "wb") as f:
                f.write(query)
            made = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", query_file,
                                   "-out", reply_file], capture_output=True)
            if made.returncode != 0:
                self.send_error(500, made.stderr.decode(errors="replace").strip()[:200])
                return
            with open(reply_file, "rb") as f:
                reply = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(os.path.join(folder, "port.part"), "w") as f:
    f.write(str(server.server_address[1]))
os.replace(os.path.join(folder, "port.part"), os.path.join(folder, "port"))
server.serve_forever()
