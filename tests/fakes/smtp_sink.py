#!/usr/bin/python3
"""A real SMTP server for the tests: aiosmtpd on 127.0.0.1, on a free port, storing every
message it accepts. It stops by itself after its lifetime.

Usage: smtp_sink.py --port-file F --maildir D [--tls none|starttls|implicit]
                    [--cert ca|self-signed] [--port N] [--size-limit BYTES]
                    [--user U --password P] [--lifetime SECONDS] [--refuse-data N[,M...]]
                    [--refuse-rcpt ADDRESS ...]

--port-file  written (atomically) with the port once the server listens
--maildir    each accepted message goes to NNNN.eml exactly as received after DATA (dots
             already unstuffed by aiosmtpd), with NNNN.json beside it: the envelope, the
             authentication mechanism used and the name the client greeted with
--tls        starttls: STARTTLS offered and required; implicit: TLS from the first byte
--cert       ca: a test authority (ca.pem in the maildir, for the client to trust) signs the
             server's certificate for localhost and 127.0.0.1; other-name: the same authority
             signs it for other.example only; self-signed: a certificate of
             its own for CN=localhost that no authority vouches for (cert.pem); a new key and
             certificate are made with the openssl tool on every start
--port       listen on this port (0: a free one); a restarted sink can take its old port
--size-limit announce SIZE with this limit and refuse larger messages
--maildir    also gets commands.log: one line per command received ("EHLO", "AUTH", ...)
--user/--password  AUTH required (PLAIN, LOGIN and CRAM-MD5 offered)
--refuse-data  the N-th message (counting every DATA received, from 1) is answered with
             "554 5.6.0 Refused by the test" and not stored
--refuse-rcpt  RCPT TO this address (any letter case) is answered with "550 5.1.1 <ADDRESS>:
             Recipient address rejected by the test"; the others are accepted; may be repeated
"""
import argparse
import asyncio
import hmac
import json
import logging
import os
import secrets
import ssl
import subprocess
import functools
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword, MISSING, auth_mechanism


class LoggingSMTP(SMTP):
    """Writes the verb of every command it is given to commands.log, so that a test can see
    what the client sent (and what it did not: AUTH after a refused certificate)."""
    log_path = None

    def log(self, verb):
        with open(self.log_path, "a", encoding="ascii") as f:
            f.write(verb + "\n")


def _logged(verb):
    original = getattr(SMTP, "smtp_" + verb)

    @functools.wraps(original)
    async def method(self, arg):
        self.log(verb)
        return await original(self, arg)
    return method


for _verb in ("HELO", "EHLO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "QUIT", "RSET",
              "NOOP"):
    setattr(LoggingSMTP, "smtp_" + _verb, _logged(_verb))


class Sink:
    def __init__(self, maildir, user, password, refuse=(), refuse_rcpt=()):
        self.maildir = maildir
        self.refuse = set(refuse)
        self.refuse_rcpt = {a.lower() for a in refuse_rcpt}
        self.user = user.encode() if user else None
        self.password = password.encode() if password is not None else None
        self.count = 0

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == self.user
              and auth_data.password == self.password)
        if ok:
            session.tarnvel_mechanism = mechanism
        # handled=False: aiosmtpd then answers 535 itself; otherwise a refused login gets no
        # reply at all.
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    @auth_mechanism("CRAM-MD5")
    async def auth_CRAM_MD5(self, server, args):
        challenge = f"<{secrets.token_hex(8)}@sink.test>".encode()
        response = await server.challenge_auth(challenge)
        if response is MISSING:
            return AuthResult(success=False, handled=True)
        user, _, digest = response.partition(b" ")
        expected = hmac.new(self.password or b"", challenge, "md5").hexdigest().encode()
        ok = user == self.user and hmac.compare_digest(digest, expected)
        if ok:
            server.session.tarnvel_mechanism = "CRAM-MD5"
        return AuthResult(success=ok, handled=False, auth_data=user)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refuse_rcpt:
            return f"550 5.1.1 <{address}>: Recipient address rejected by the test"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        if self.count in self.refuse:
            return "554 5.6.0 Refused by the test"
        base = os.path.join(self.maildir, f"{self.count:04d}")
        meta = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "mechanism": getattr(session, "tarnvel_mechanism", None),
            "mail_options": envelope.mail_options,
            "tls": session.ssl is not None,
            "greeting": session.host_name,
        }
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".json", "w", encoding="utf-8") as f:
            json.dump(meta, f)
        os.rename(base + ".eml.tmp", base + ".eml")
        return "250 2.0.0 Ok: stored"


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


def certificate(folder, kind):
    key = os.path.join(folder, "key.pem")
    cert = os.path.join(folder, "cert.pem")
    if kind == "self-signed":
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                "-days", "1", "-subj", "/CN=localhost")
    else:
        ca_key = os.path.join(folder, "ca-key.pem")
        ca = os.path.join(folder, "ca.pem")
        csr = os.path.join(folder, "server.csr")
        ext = os.path.join(folder, "server.ext")
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca,
                "-days", "1", "-subj", "/CN=Tarnvel Test CA", "-addext",
                "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=keyCertSign,cRLSign")
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj",
                "/CN=localhost")
        names = "DNS:other.example" if kind == "other-name" else "DNS:localhost,IP:127.0.0.1"
        with open(ext, "w") as f:
            f.write(f"subjectAltName={names}\n"
                    "extendedKeyUsage=serverAuth\n")
        openssl("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
                "-out", cert, "-days", "1", "-extfile", ext)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


async def serve(args):
    loop = asyncio.get_running_loop()
    sink = Sink(args.maildir, args.user, args.password, args.refuse_data, args.refuse_rcpt)
    context = certificate(args.maildir, args.cert) if args.tls != "none" else None
    LoggingSMTP.log_path = os.path.join(args.maildir, "commands.log")
    options = dict(hostname="sink.test", data_size_limit=args.size_limit or None,
                   authenticator=sink.authenticate,
                   auth_required=args.user is not None, loop=loop)
    if args.tls == "starttls":
        options.update(tls_context=context, require_starttls=True, auth_require_tls=True)
    else:
        # Over implicit TLS aiosmtpd does not know it is encrypted; over no TLS the tests
        # still want to see AUTH work.
        options.update(auth_require_tls=False)
    server = await loop.create_server(lambda: LoggingSMTP(sink, **options), host="127.0.0.1",
                                      port=args.port,
                                      ssl=context if args.tls == "implicit" else None)
    port = server.sockets[0].getsockname()[1]
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(port))
    os.rename(args.port_file + ".tmp", args.port_file)
    await asyncio.sleep(args.lifetime)
    server.close()


def positive_numbers(text):
    try:
        numbers = [int(n) for n in text.split(",")]
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a list of numbers: {text!r}")
    if any(n < 1 for n in numbers):
        raise argparse.ArgumentTypeError("messages are counted from 1")
    return numbers


def main():
    # aiosmtpd warns about its own deprecated attributes on every login, and about AUTH
    # without TLS, which the tests ask for.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--maildir", required=True)
    parser.add_argument("--tls", choices=["none", "starttls", "implicit"], default="none")
    parser.add_argument("--cert", choices=["ca", "other-name", "self-signed"], default="ca")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--size-limit", type=int, default=0)
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--lifetime", type=float, default=300)
    parser.add_argument("--refuse-data", type=positive_numbers, default=[])
    parser.add_argument("--refuse-rcpt", action="append", default=[])
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
