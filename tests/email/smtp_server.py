#!/usr/bin/python3
"""SMTP servers on 127.0.0.1 for the e-mail tests.

Usage: smtp_server.py WORKDIR USER PASSWORD

Makes a test CA and server certificates with openssl in WORKDIR, starts one
listener per flavour below on a free port, and writes WORKDIR/ports.json
({"flavour": port, ...}, plus "ca": the CA file) once all of them listen.

Every accepted message is parsed with Python's own e-mail parser and written
to WORKDIR/mail/NNNN.json; every connection and AUTH attempt is
appended to WORKDIR/events.jsonl. The server exits when its parent process goes away.
"""

import asyncio
import base64
import hmac
import json
import os
import secrets
import socket
import ssl
import subprocess
import sys
import threading
import time

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword, MISSING

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mail_parse import describe  # noqa: E402

WORKDIR, USER, PASSWORD = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()
MAILDIR = os.path.join(WORKDIR, "mail")
lock = threading.Lock()
counter = 0


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, cwd=WORKDIR,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_certificates():
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
            "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Ledgora Test CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    for name, san in (("server", "DNS:localhost,IP:127.0.0.1"),
                      ("other", "DNS:mail.other.test")):
        openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                "-keyout", f"{name}.key", "-out", f"{name}.csr", "-subj", f"/CN={name}")
        with open(os.path.join(WORKDIR, f"{name}.ext"), "w") as f:
            f.write(f"subjectAltName={san}\nextendedKeyUsage=serverAuth\n"
                    "basicConstraints=CA:FALSE\n")
        openssl("x509", "-req", "-in", f"{name}.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                "-CAcreateserial", "-out", f"{name}.pem", "-days", "2",
                "-extfile", f"{name}.ext")


def tls_context(name):
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(os.path.join(WORKDIR, f"{name}.pem"),
                        os.path.join(WORKDIR, f"{name}.key"))
    return ctx


def event(**fields):
    with lock:
        with open(os.path.join(WORKDIR, "events.jsonl"), "a") as f:
            f.write(json.dumps(fields) + "\n")


class Handler:
    def __init__(self, flavour, hide_auth=False):
        self.flavour = flavour
        self.hide_auth = hide_auth

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if self.hide_auth:
            responses = [r for r in responses if not r.startswith("250-AUTH")]
        return responses

    async def handle_DATA(self, server, session, envelope):
        global counter
        ssl_object = server.transport.get_extra_info("ssl_object")
        record = {
            "flavour": self.flavour,
            "helo": session.host_name,
            "mailFrom": envelope.mail_from,
            "rcptTos": envelope.rcpt_tos,
            "tls": ssl_object is not None,
            "tlsVersion": ssl_object.version() if ssl_object is not None else None,
            "auth": session.auth_data if isinstance(session.auth_data, dict) else None,
            "raw": base64.b64encode(envelope.original_content).decode(),
        }
        try:
            record["parsed"] = describe(envelope.original_content)
        except Exception as e:  # the test reports it
            record["parseError"] = repr(e)
        with lock:
            counter += 1
            name = os.path.join(MAILDIR, f"{counter:04d}.json")
        with open(name + ".tmp", "w") as f:
            json.dump(record, f)
        os.rename(name + ".tmp", name)
        return "250 2.0.0 Message accepted"

    # aiosmtpd names the mechanism "CRAM-MD5" from this method's name.
    async def auth_CRAM__MD5(self, server, args):
        challenge = f"<{secrets.token_hex(8)}.{int(time.time())}@test.invalid>".encode()
        answer = await server.challenge_auth(challenge)
        if answer is MISSING:
            return AuthResult(success=False)
        login, _, digest = answer.rpartition(b" ")
        expected = hmac.new(PASSWORD, challenge, "md5").hexdigest().encode()
        ok = login == USER and hmac.compare_digest(digest, expected)
        return finish(server, "CRAM-MD5", login, ok)


class RecordingSMTP(SMTP):
    """Notes every new connection, so tests can tell that none was made."""

    def connection_made(self, transport):
        if self.transport is None:  # not the STARTTLS upgrade of a connection
            event(kind="connect", flavour=self.event_handler.flavour)
        super().connection_made(transport)


def finish(server, mechanism, login, ok):
    tls = server.transport.get_extra_info("ssl_object") is not None
    event(kind="auth", flavour=server.event_handler.flavour, mechanism=mechanism, tls=tls,
          login=login.decode(errors="replace"), success=ok)
    if not ok:
        return AuthResult(success=False, handled=False)
    return AuthResult(success=True, handled=False,
                      auth_data={"mechanism": mechanism, "login": login.decode(), "tls": tls})


def authenticator(server, session, envelope, mechanism, data):
    ok = isinstance(data, LoginPassword) and data.login == USER and data.password == PASSWORD
    return finish(server, mechanism, data.login if isinstance(data, LoginPassword) else b"", ok)


async def listen(factory, ssl_context=None):
    loop = asyncio.get_running_loop()
    server = await loop.create_server(factory, "127.0.0.1", 0, ssl=ssl_context)
    return server, server.sockets[0].getsockname()[1]


async def main():
    os.makedirs(MAILDIR, exist_ok=True)
    make_certificates()
    starttls, other = tls_context("server"), tls_context("other")
    both = ["CRAM-MD5"]  # excluded where only the built-in PLAIN and LOGIN are wanted

    flavours = {
        # STARTTLS offered and required before anything else; AUTH after it.
        "starttls": lambda: RecordingSMTP(Handler("starttls"), tls_context=starttls,
                                 require_starttls=True, authenticator=authenticator,
                                 auth_exclude_mechanism=both, hostname="mail.test"),
        # TLS from the first byte; CRAM-MD5, PLAIN and LOGIN offered.
        "tls": (lambda: RecordingSMTP(Handler("tls"), auth_require_tls=False,
                             authenticator=authenticator, hostname="mail.test"), starttls),
        # No TLS at all; only the challenge mechanism.
        "plaincram": lambda: RecordingSMTP(Handler("plaincram"), auth_require_tls=False,
                                  authenticator=authenticator,
                                  auth_exclude_mechanism=["PLAIN", "LOGIN"], hostname="mail.test"),
        # No TLS and no STARTTLS; PLAIN and LOGIN offered in the clear.
        "plainbasic": lambda: RecordingSMTP(Handler("plainbasic"), auth_require_tls=False,
                                   authenticator=authenticator, auth_exclude_mechanism=both,
                                   hostname="mail.test"),
        # No TLS and no AUTH; takes mail from anyone.
        "noauth": lambda: RecordingSMTP(Handler("noauth", hide_auth=True), auth_require_tls=False,
                               authenticator=authenticator, hostname="mail.test"),
        # STARTTLS with a certificate for another host name.
        "wrongname": lambda: RecordingSMTP(Handler("wrongname"), tls_context=other,
                                  require_starttls=True, authenticator=authenticator,
                                  hostname="mail.test"),
    }
    ports = {"ca": os.path.join(WORKDIR, "ca.pem")}
    servers = []
    for name, spec in flavours.items():
        factory, ctx = spec if isinstance(spec, tuple) else (spec, None)
        server, port = await listen(factory, ctx)
        servers.append(server)
        ports[name] = port

    # Accepts connections and never says a word.
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(16)
    ports["silent"] = silent.getsockname()[1]

    tmp = os.path.join(WORKDIR, "ports.json.tmp")
    with open(tmp, "w") as f:
        json.dump(ports, f)
    os.rename(tmp, os.path.join(WORKDIR, "ports.json"))

    parent = os.getppid()
    while os.getppid() == parent:
        await asyncio.sleep(0.2)


if __name__ == "__main__":
    asyncio.run(main())
