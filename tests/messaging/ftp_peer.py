#!/usr/bin/python3
"""A local FTP server for the upload tests (pyftpdlib).

It serves --root on a free loopback port for one user (--user, --password, permissions
--perm), writes the port to the --ready file, and appends one JSON object per line to the
--events file: "login", "login_failed", "received" (with the path relative to the root and
its SHA-256), "incomplete" and "quit".
"""

import argparse
import hashlib
import json
import logging
import os

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--ready", required=True)
    p.add_argument("--events", required=True)
    p.add_argument("--root", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--perm", default="elradfmw")
    return p.parse_args()


ARGS = parse_args()


def record(event):
    with open(ARGS.events, "a", encoding="utf-8") as f:
        f.write(json.dumps(event) + "\n")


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
    tmp = ARGS.ready + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.rename(tmp, ARGS.ready)
    server.serve_forever()


if __name__ == "__main__":
    main()
