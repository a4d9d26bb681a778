#!/usr/bin/python3
"""An HTTPS server standing in for the online services in the tests.

At start it makes its own certificate authority and a server certificate signed by it, in
--certs: "ca.pem" (what the tests trust, and nothing else does), and "server.pem" for
127.0.0.1 and localhost, or with --other-name for that name only (a certificate the client
must refuse). It listens on a free loopback port and writes the port to --ready.

--script is a JSON file: a list of answers, each {"method", "path"} (the path without its
query) with "status" (200), "body" (text or a JSON value, written compactly), "delay_ms",
"garbage" (bytes that are no HTTP reply at all) and "content_type". Answers of the same
method and path are given in turn; the last one repeats. "clock_offset_s" moves the reply's
Date header that many seconds from this machine's clock (a service whose clock differs),
"no_date" leaves the Date header out, "date_text" sends that text as the Date header, and
"retry_after_in_s" sends a Retry-After header as the HTTP date that many seconds later. A request the script does not answer
gets the answer of the service modules (account_answers.py), else 404.

An answer may also check the request ("expect") or make a page of a long race list
("race_pages"): see race_routes.py; participant uploads are decoded, and may be answered
with their ids ("accept_participants"): see upload_routes.py. Reports (custom results, PDF
and text files) are decoded and checked: see report_routes.py.
Pellmark's team download (team types, teams and participants of an event, Bearer token
checked) comes from a script entry "pellmark_teams": see pellmark_team_routes.py.

Each request appends an event "request" to --events: method, path, the query parsed by
urllib (lists of values), "client_port" (the connection's port on the client's side), the
headers in order, the body as latin-1 text, "form" (the body
parsed as a form when it is one) and "json" (the body parsed as JSON when it is that).
"""

import email.utils
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "peers"))
from peer_events import PeerEvents, peer_argument_parser  # noqa: E402
import ctlive_routes  # noqa: E402
import race_routes  # noqa: E402
import report_routes  # noqa: E402
import raceit_routes  # noqa: E402
import upload_routes  # noqa: E402
import xact_routes  # noqa: E402

import account_answers  # noqa: E402
import active_routes  # noqa: E402
import pellmark_team_routes  # noqa: E402


def parse_args():
    p = peer_argument_parser()
    p.add_argument("--script", required=True)
    p.add_argument("--certs", required=True)
    p.add_argument("--other-name", default="")
    p.add_argument("--plain", action="store_true", help="speak plain http (no TLS)")
    return p.parse_args()


ARGS = parse_args()
EVENTS = PeerEvents(ARGS.ready, ARGS.events)
LOCK = threading.Lock()
SERVED = {}


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(folder, other_name):
    ca_key, ca = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr, cert = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(folder, "server.ext")
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
            "-keyout", ca_key, "-out", ca, "-days", "2", "-subj", "/CN=Quoravel test authority",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
    openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
            "-keyout", key, "-out", csr, "-subj", "/CN=" + (other_name or "localhost"))
    san = "DNS:" + other_name if other_name else "DNS:localhost,IP:127.0.0.1"
    with open(ext, "w") as f:
        f.write("subjectAltName=" + san + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert,
            "-days", "2", "-extfile", ext)
    return cert, key


def load_script():
    with open(ARGS.script, encoding="utf-8") as f:
        return json.load(f)


SCRIPT = load_script()


def answer_for(method, path):
    answers = [a for a in SCRIPT if a.get("method", "GET") == method and a.get("path") == path]
    if not answers:
        return None
    with LOCK:
        n = SERVED.get((method, path), 0)
        SERVED[(method, path)] = n + 1
    return answers[min(n, len(answers) - 1)]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in two writes: without this the client's delayed
    # acknowledgement holds each reply up by 40 ms.
    disable_nagle_algorithm = True

    # The Date header: this machine's clock, moved by the answer's "clock_offset_s".
    clock_offset = 0

    def date_time_string(self, timestamp=None):
        if timestamp is None:
            timestamp = time.time() + self.clock_offset
        return super().date_time_string(timestamp)

    # No Date header for an answer with "no_date"; its "date_text" instead of the clock's.
    no_date = False
    date_text = None

    def send_header(self, keyword, value):
        if keyword.lower() == "date":
            if self.no_date:
                return
            if self.date_text is not None:
                value = self.date_text
        super().send_header(keyword, value)

    def handle_request(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length else b""
        url = urllib.parse.urlsplit(self.path)
        event = {"event": "request", "method": self.command, "path": url.path,
                 "query": urllib.parse.parse_qs(url.query, keep_blank_values=True), "raw_query": url.query,
                 "client_port": self.client_address[1],
                 "headers": [[k, v] for k, v in self.headers.items()], "body": body.decode("latin-1")}
        kind = (self.headers.get("Content-Type") or "").split(";")[0].strip().lower()
        if kind == "application/x-www-form-urlencoded":
            event["form"] = urllib.parse.parse_qs(body.decode("latin-1"), keep_blank_values=True)
            upload_routes.decode_request(event)
        elif kind == "application/json":
            try:
                event["json"] = json.loads(body.decode("utf-8"))
            except ValueError:
                event["json_error"] = True
        report_routes.decode_request(event, kind)
        EVENTS.record(event)
        answer = answer_for(self.command, url.path)
        if answer is not None:
            answer = race_routes.render(answer, event)
            answer = upload_routes.render(answer, event)
            answer = report_routes.render(answer, event)
            answer = ctlive_routes.render(answer, event)
            answer = xact_routes.render(answer, event)
            answer = raceit_routes.render(answer, event)
            if "mismatch" in answer:
                EVENTS.record({"event": "mismatch", "path": url.path, "problem": answer["mismatch"]})
        if answer is None:
            answer = active_routes.answer(self.command, url.path, event)
            if answer is not None and "mismatch" in answer:
                EVENTS.record({"event": "mismatch", "path": url.path, "problem": answer["mismatch"]})
        if answer is None:
            answer = pellmark_team_routes.answer(self.command, url.path, event, SCRIPT)
            if answer is not None and "mismatch" in answer:
                EVENTS.record({"event": "mismatch", "path": url.path, "problem": answer["mismatch"]})
        if answer is None:
            answer = account_answers.answer(self.command, url.path, event)
        if answer is None:
            answer = {"status": 404, "body": {"error": {"error_msg": "no such path"}}}
        if answer.get("delay_ms"):
            time.sleep(answer["delay_ms"] / 1000.0)
        if "garbage" in answer:
            self.wfile.write(answer["garbage"].encode("latin-1"))
            self.close_connection = True
            return
        body_out = answer.get("body", "")
        if not isinstance(body_out, str):
            body_out = json.dumps(body_out, separators=(",", ":"))
        reply = body_out.encode("utf-8")
        self.clock_offset = answer.get("clock_offset_s", 0)
        self.no_date = bool(answer.get("no_date"))
        self.date_text = answer.get("date_text")
        self.send_response(answer.get("status", 200))
        self.send_header("Content-Type", answer.get("content_type", "application/json"))
        self.send_header("Content-Length", str(len(reply)))
        self.send_header("X-Stand-In", "yes")
        for name, value in (answer.get("headers") or {}).items():
            self.send_header(name, value)
        if "retry_after_in_s" in answer:
            self.send_header("Retry-After", email.utils.formatdate(time.time() + answer["retry_after_in_s"],
                                                                   usegmt=True))
        self.end_headers()
        self.wfile.write(reply)

    do_GET = handle_request
    do_POST = handle_request
    do_PUT = handle_request
    do_DELETE = handle_request

    def log_message(self, format, *args):
        pass


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if not ARGS.plain:
        cert, key = make_certificates(ARGS.certs, ARGS.other_name)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    EVENTS.announce_port(server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
