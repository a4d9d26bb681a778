#!/usr/bin/python3
"""A local SMTP server for the mail client tests (aiosmtpd).

It listens on a free loopback port, writes the port to the --ready file, and appends one
JSON object per line to the --events file: each sign-in attempt ("auth") and each message
received ("message", parsed with the email package), plus "quit".

It offers exactly one sign-in method (--auth LOGIN, PLAIN, CRAM-MD5 or DIGEST-MD5, or
none) and checks the answer against --user and --password itself. With --cert and --key
it offers STARTTLS and names AUTH only after TLS. --delay MS holds each message that long
before accepting it.
"""

import asyncio
import email
import email.policy
import hashlib
import hmac
import logging
import os
import secrets
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword
from peer_events import PeerEvents, peer_argument_parser


def parse_args():
    p = peer_argument_parser()
    p.add_argument("--auth", default="none")
    p.add_argument("--user", default="")
    p.add_argument("--password", default="")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--realm", default="")
    p.add_argument("--delay", type=int, default=0, help="milliseconds before each message is accepted")
    return p.parse_args()


ARGS = parse_args()
EVENTS = PeerEvents(ARGS.ready, ARGS.events)
record = EVENTS.record


def describe_message(envelope):
    msg = email.message_from_bytes(envelope.original_content or envelope.content, policy=email.policy.compat32)
    headers = [[name, str(value)] for name, value in msg.items()]
    parts = []
    for part in (msg.walk() if msg.is_multipart() else [msg]):
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        entry = {
            "content_type": part.get_content_type(),
            "filename": part.get_filename(),
            "encoding": str(part.get("Content-Transfer-Encoding", "")),
            "size": len(payload),
            "sha256": hashlib.sha256(payload).hexdigest(),
        }
        if part.get_filename() is None:
            entry["text"] = payload.decode("utf-8", errors="replace")
        parts.append(entry)
    return {
        "event": "message",
        "mail_from": envelope.mail_from,
        "rcpt_tos": list(envelope.rcpt_tos),
        "headers": headers,
        "defects": [type(d).__name__ for d in msg.defects],
        "parts": parts,
    }


class Handler:
    def __init__(self):
        self.login = None

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        out = [r for r in responses if not r.startswith("250-AUTH")]
        tls_ok = not ARGS.cert or server._tls_protocol is not None
        if ARGS.auth != "none" and tls_ok:
            out.insert(len(out) - 1, "250-AUTH " + ARGS.auth)
        return out

    async def handle_DATA(self, server, session, envelope):
        if ARGS.delay:
            await asyncio.sleep(ARGS.delay / 1000.0)
        event = describe_message(envelope)
        event["login"] = session.auth_data if isinstance(session.auth_data, str) else None
        event["tls"] = server._tls_protocol is not None
        record(event)
        return "250 OK"

    async def handle_QUIT(self, server, session, envelope):
        record({"event": "quit"})
        return "221 Bye"

    # Methods aiosmtpd lacks: checked here against --user and --password.
    async def auth_CRAM__MD5(self, server, args):
        challenge = ("<%d.%s@quoravel.test>" % (os.getpid(), secrets.token_hex(8))).encode()
        answer = await server.challenge_auth(challenge)
        if not isinstance(answer, bytes):
            return AuthResult(success=False)
        login, _, digest = answer.decode().rpartition(" ")
        expected = hmac.new(ARGS.password.encode("latin-1"), challenge, hashlib.md5).hexdigest()
        ok = login == ARGS.user and hmac.compare_digest(digest, expected)
        record({"event": "auth", "mechanism": "CRAM-MD5", "login": login, "ok": ok})
        return AuthResult(success=ok, handled=False, auth_data=login)

    async def auth_DIGEST__MD5(self, server, args):
        nonce = secrets.token_hex(12)
        challenge = 'nonce="%s",qop="auth",charset=utf-8,algorithm=md5-sess' % nonce
        if ARGS.realm:
            challenge = 'realm="%s",' % ARGS.realm + challenge
        answer = await server.challenge_auth(challenge.encode())
        if not isinstance(answer, bytes):
            return AuthResult(success=False)
        fields = {}
        for item in answer.decode().split(","):
            key, _, value = item.partition("=")
            fields[key] = value.strip('"')
        realm = fields.get("realm", "")
        uri = fields.get("digest-uri", "")
        a1 = hashlib.md5(("%s:%s:%s" % (fields.get("username", ""), realm, ARGS.password)).encode("latin-1")).digest()
        a1 += (":%s:%s" % (nonce, fields.get("cnonce", ""))).encode()
        ha1 = hashlib.md5(a1).hexdigest()
        ha2 = hashlib.md5(("AUTHENTICATE:" + uri).encode()).hexdigest()
        expected = hashlib.md5(":".join([ha1, nonce, fields.get("nc", ""), fields.get("cnonce", ""),
                                         fields.get("qop", ""), ha2]).encode()).hexdigest()
        ok = (fields.get("username") == ARGS.user and fields.get("nonce") == nonce and realm == ARGS.realm
              and uri == "smtp/127.0.0.1" and fields.get("response") == expected)
        record({"event": "auth", "mechanism": "DIGEST-MD5", "login": fields.get("username"), "ok": ok,
                "realm": realm, "digest_uri": uri})
        if not ok:
            return AuthResult(success=False, handled=False)
        # The server's proof; the client answers with an empty line.
        rspauth = hashlib.md5(":".join([ha1, nonce, fields["nc"], fields["cnonce"], fields["qop"],
                                        hashlib.md5((":" + uri).encode()).hexdigest()]).encode()).hexdigest()
        final = await server.challenge_auth(("rspauth=" + rspauth).encode())
        if final is None or not isinstance(final, bytes):
            return AuthResult(success=False)
        return AuthResult(success=True, auth_data=fields.get("username"))


def authenticator(server, session, envelope, mechanism, auth_data):
    login = auth_data.login.decode("latin-1") if isinstance(auth_data, LoginPassword) else ""
    password = auth_data.password.decode("latin-1") if isinstance(auth_data, LoginPassword) else ""
    ok = login == ARGS.user and password == ARGS.password
    record({"event": "auth", "mechanism": mechanism, "login": login, "ok": ok})
    return AuthResult(success=ok, handled=False, auth_data=login)


async def main():
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    tls = None
    if ARGS.cert:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(ARGS.cert, ARGS.key)
        tls.sni_callback = lambda sslobj, name, context: record({"event": "sni", "name": name})
    handler = Handler()
    loop = asyncio.get_running_loop()

    def factory():
        return SMTP(handler, hostname="peer.quoravel.test", tls_context=tls, require_starttls=False,
                    auth_required=ARGS.auth != "none", auth_require_tls=bool(ARGS.cert),
                    authenticator=authenticator, decode_data=False, data_size_limit=None)

    server = await loop.create_server(factory, "127.0.0.1", 0)
    port = server.sockets[0].getsockname()[1]
    EVENTS.announce_port(port)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
