#!/usr/bin/python3
"""A local FTP server for the upload tests (pyftpdlib).

It serves --root on a free loopback port for one user (--user, --password, permissions
--perm), writes the port to the --ready file, and appends one JSON object per line to the
--events file: "login", "login_failed", "received" (with the path relative to the root and
its SHA-256), "incomplete" and "quit".
"""

import hashlib
import logging
import os

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

from peer_events import PeerEvents, peer_argument_parser


def parse_args():
    p = peer_argument_parser()
    p.add_argument("--root", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--perm", default="elradfmw")
    return p.parse_args()


ARGS = parse_args()
EVENTS = PeerEvents(ARGS.ready, ARGS.events)
record = EVENTS.record


class Handler(FTPHandler):
    def on_login(self, username):
        record({"event": "login", "user": username})

    def on_login_failed(self, username, password):
        record({"event": "login_failed", "user": username})

    def on_file_received(self, file):
        with open(file, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        record({"event": "received", "path": os.path.relpath(file, ARGS.root), "sha256": digest})

    def on_incomplete_file_received(self, file):
        record({"event": "incomplete", "path": os.path.relpath(file, ARGS.root)})

    def on_logout(self, username):
        record({"event": "quit", "user": username})


def main():
    logging.basicConfig(level=logging.WARNING)
    authorizer = DummyAuthorizer()
    authorizer.add_user(ARGS.user, ARGS.password, ARGS.root, perm=ARGS.perm)
    Handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), Handler)
    port = server.socket.getsockname()[1]
    EVENTS.announce_port(port)
    server.serve_forever()


if __name__ == "__main__":
    main()
