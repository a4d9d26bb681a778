#!/usr/bin/python3
"""A local HTTP server standing in for the text-message gateways and the mail-send service.

It listens on a free loopback port, writes the port to the --ready file, and appends one
JSON object per request to the --events file: "request" with the method, the path with its
query, the headers in order and the body (bytes as latin-1 text), written when the request
has arrived. Every request gets --status and --body; with --fail-when TEXT a request whose
path or body holds TEXT gets --fail-status and --fail-body instead. --delay MS waits that
long before each reply.
"""

import http.server
import sys
import time

from peer_events import PeerEvents, peer_argument_parser


def parse_args():
    p = peer_argument_parser()
    p.add_argument("--status", type=int, default=200)
    p.add_argument("--body", default="OK")
    p.add_argument("--fail-when", default="")
    p.add_argument("--fail-status", type=int, default=400)
    p.add_argument("--fail-body", default="")
    p.add_argument("--delay", type=int, default=0)
    p.add_argument("--host", default="127.0.0.1", help="the address to listen on (this machine's)")
    return p.parse_args()


ARGS = parse_args()
EVENTS = PeerEvents(ARGS.ready, ARGS.events)


class Handler(http.server.BaseHTTPRequestHandler):
    def handle_request(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length else b""
        text = body.decode("latin-1")
        EVENTS.record({"event": "request", "method": self.command, "path": self.path,
                       "headers": [[k, v] for k, v in self.headers.items()], "body": text})
        failing = ARGS.fail_when and (ARGS.fail_when in self.path or ARGS.fail_when in text)
        status = ARGS.fail_status if failing else ARGS.status
        reply = (ARGS.fail_body if failing else ARGS.body).encode("utf-8")
        if ARGS.delay:
            time.sleep(ARGS.delay / 1000.0)
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    do_GET = handle_request
    do_POST = handle_request

    def log_message(self, format, *args):
        pass


def main():
    server = http.server.ThreadingHTTPServer((ARGS.host, 0), Handler)
    EVENTS.announce_port(server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
