#!/usr/bin/python3
"""An HTTPS file server on 127.0.0.1 for the update tests.

Usage: https_server.py WORKDIR

Makes a throw-away CA and a server certificate for 127.0.0.1 with openssl in
WORKDIR, serves the files of WORKDIR/www, and writes WORKDIR/server.json
({"port": ..., "ca": the CA file}) once it listens. Each request is appended
to WORKDIR/requests.jsonl as {"path", "userAgent"} before it is answered.
While WORKDIR/www/NAME.hold exists, NAME is sent only up to its first half.
While WORKDIR/www/NAME.redirect exists, NAME answers 302 with its text as
the Location.
The server exits when its parent process goes away.
"""

import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time

WORKDIR = sys.argv[1]
WWW = os.path.join(WORKDIR, "www")
lock = threading.Lock()


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, cwd=WORKDIR,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_certificates():
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
            "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Ledgora Update Test CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
            "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(WORKDIR, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n"
                "basicConstraints=CA:FALSE\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with lock:
            with open(os.path.join(WORKDIR, "requests.jsonl"), "a") as f:
                f.write(json.dumps({"path": self.path,
                                    "userAgent": self.headers.get("User-Agent", "")}) + "\n")
        name = os.path.basename(self.path.split("?")[0])
        path = os.path.join(WWW, name)
        if name and os.path.isfile(path + ".redirect"):
            with open(path + ".redirect") as f:
                location = f.read().strip()
            body = b"moved"
            self.send_response(302)
            self.send_header("Location", location)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if not name or not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        hold = path + ".hold"
        if os.path.exists(hold):
            half = len(body) // 2
            self.wfile.write(body[:half])
            self.wfile.flush()
            while os.path.exists(hold):
                time.sleep(0.02)
            body = body[half:]
        self.wfile.write(body)


def main():
    os.makedirs(WWW, exist_ok=True)
    make_certificates()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(os.path.join(WORKDIR, "server.pem"), os.path.join(WORKDIR, "server.key"))
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    tmp = os.path.join(WORKDIR, "server.json.tmp")
    with open(tmp, "w") as f:
        json.dump({"port": server.server_address[1], "ca": os.path.join(WORKDIR, "ca.pem")}, f)
    os.rename(tmp, os.path.join(WORKDIR, "server.json"))
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.2)


main()
