#!/usr/bin/env python3
"""A time-stamping server (RFC 3161 over HTTP) for the signing tests, on
loopback only: each POST of an application/timestamp-query is answered by
`openssl ts -reply` with the test's own throwaway TSA certificate and key, as
an application/timestamp-reply. It writes the port it got to PORT-FILE once it
listens, and counts the time stamps it gave in COUNT-FILE.

Usage: timestamp_server.py PORT-FILE COUNT-FILE OPENSSL-CONFIG TSA-CERT TSA-KEY
"""
import http.server
import os
import subprocess
import sys
import tempfile

PORT_FILE, COUNT_FILE, CONFIG, CERT, KEY = sys.argv[1:6]


class Handler(http.server.BaseHTTPRequestHandler):
    given = 0

    def do_POST(self):
        if self.headers.get("Content-Type") != "application/timestamp-query":
            self.send_error(415, "not a time-stamp query")
            return
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with tempfile.TemporaryDirectory() as work:
            query_file = os.path.join(work, "query.tsq")
            reply_file = os.path.join(work, "reply.tsr")
            with open(query_file, "wb") as f:
                f.write(query)
            done = subprocess.run(
                ["openssl", "ts", "-reply", "-config", CONFIG, "-queryfile", query_file,
                 "-signer", CERT, "-inkey", KEY, "-out", reply_file],
                capture_output=True, check=False)
            if done.returncode != 0:
                sys.stderr.write(done.stderr.decode(errors="replace"))
                self.send_error(400, "openssl ts -reply failed")
                return
            with open(reply_file, "rb") as f:
                reply = f.read()
        Handler.given += 1
        with open(COUNT_FILE, "w", encoding="ascii") as f:
            f.write(f"{Handler.given}\n")
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, format, *args):  # pylint: disable=redefined-builtin
        sys.stderr.write("tsa: " + format % args + "\n")


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(PORT_FILE + ".new", "w", encoding="ascii") as f:
    f.write(f"{server.server_address[1]}\n")
os.replace(PORT_FILE + ".new", PORT_FILE)
server.serve_forever()
