#!/usr/bin/env python3
"""A scripted client workstation for the multi-user server's tests.

It speaks the client/server protocol byte for byte as a client workstation does: a request
is one send of '|'-separated fields, the reply one receive (texts) or an exact number of
bytes (4-byte little-endian integers, record images, role records, print settings).

Usage: qv_client.py SCENARIO PORT VERSION RACE_FOLDER [ARGS...]
Exits 0 when the scenario ran as expected; otherwise prints what differed and exits 1.
Every wait is bounded: each receive by 10 s, the whole run by 90 s.
"""
import os
import signal
import socket
import struct
import sys
import threading
import time

RECORD_LENGTH = 74


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def equal(got, wanted, what):
    if got != wanted:
        raise Failure(f"{what}: got {got!r}, wanted {wanted!r}")


def ints(*values):
    return b"".join(struct.pack("<i", v) for v in values)


def record(bib, name, sex="M", dob="1980-01-01", chip=""):
    """A record image of the test race's form."""
    text = bib.rjust(5) + name.ljust(20) + sex.ljust(1) + dob.ljust(10) + " " * 3 + " " * 6 + chip.ljust(8) + " " * 19
    assert len(text) == RECORD_LENGTH - 2
    return text.encode("cp1252") + b"\r\n"


class Client:
    def __init__(self, port, name="client"):
        self.name = name
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def close(self):
        self.sock.close()

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("cp1252")
        self.sock.sendall(data)

    def receive(self, limit=8192):
        """One receive, as the client reads a text reply."""
        return self.sock.recv(limit)

    def exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise Failure(f"{self.name}: connection closed after {len(data)} of {n} bytes")
            data += chunk
        return data

    def int(self):
        return struct.unpack("<i", self.exact(4))[0]

    def request(self, text, limit=8192):
        self.send(text)
        return self.receive(limit)

    def request_int(self, text):
        self.send(text)
        return self.int()

    def closed(self):
        """True when the server has closed the connection (nothing more arrives)."""
        try:
            return self.sock.recv(1) == b""
        except (ConnectionResetError, socket.timeout):
            return False

    def log_on(self, version, logon=None, password=None, role_bytes=None):
        """The whole handshake; returns the database name."""
        reply = self.request(f"Hello|{version}", 63)
        if reply != b"LogonRequired":
            return reply
        reply = self.request(f"Logon|{logon}|{password}|end", 511)
        expect(reply.startswith(b"Role|"), f"{self.name}: log-on refused: {reply!r}")
        self.send("ACK")
        role = self.exact(34)
        if role_bytes is not None:
            equal(role, role_bytes, "role record")
        return self.request("ACK", 25)


# ---- Scenarios ----

def handshake(port, version, race, *args):
    entry_role = bytes.fromhex(args[0])
    # A "Hello" without a version: NAK, and the connection ends.
    c = Client(port)
    equal(c.request("Hello", 63), b"NAK", "Hello without version")
    expect(c.closed(), "connection ends after a Hello without version")
    # Another version: the server's version, and the connection ends.
    c = Client(port)
    equal(c.request(f"Hello|{version}x", 63), f"ERROR: {version}".encode(), "version mismatch")
    expect(c.closed(), "connection ends after a version mismatch")
    # Before the log-on: Ping answers, anything else is refused.
    c = Client(port)
    equal(c.request("Ping", 18), b"RUN5K", "Ping before log-on")
    equal(c.request("GetN_records"), b"NAK", "a request before log-on")
    # A wrong password: NAK and the end of the connection.
    equal(c.request(f"Hello|{version}", 63), b"LogonRequired", "Hello with logons")
    equal(c.request("Logon|desk1|WRONG|end", 511), b"NAK", "wrong password")
    failed = time.monotonic()
    expect(c.closed(), "connection ends after a wrong password")
    # No password sent: NAK, the connection stays; the client answers NAK and says Hello again.
    c = Client(port)
    equal(c.request(f"Hello|{version}", 63), b"LogonRequired", "Hello")
    equal(c.request("Logon|desk1||end", 511), b"NAK", "missing password")
    c.send("NAK")
    time.sleep(0.05)
    equal(c.request(f"Hello|{version}", 63), b"LogonRequired", "Hello after a refused log-on")
    # The logon name in capitals, the password exact (the next try waits 0.5 s after the wrong one).
    equal(c.request("Logon|DESK1|Secret1|end", 511), b"Role|Entry", "role line")
    expect(time.monotonic() - failed >= 0.45, "a log-on after a wrong password from the address is slowed down")
    c.send("ACK")
    equal(c.exact(34), entry_role, "the 34-byte role record")
    equal(c.request("ACK", 25), b"RUN5K", "database name")
    equal(c.request_int("GetN_records"), 6, "record count after log-on")
    # A logon whose role does not exist gets a role record without rights.
    c2 = Client(port, "norole")
    equal(c2.log_on(version, "ghost", "Boo", bytes(b"Missing") + bytes(9) + bytes(18)), b"RUN5K", "log-on without role")
    equal(c2.request("ReadRec|1"), b"NAK", "no rights without a role")
    # Unknown logon names end the connection.
    c3 = Client(port)
    c3.request(f"Hello|{version}", 63)
    equal(c3.request("Logon|nobody|x|end", 511), b"NAK", "unknown logon")
    expect(c3.closed(), "connection ends for an unknown logon")
    # A logon stored without a password takes no password at all, not even an empty one.
    for text in ("Logon|nopass||end", "Logon|NOPASS|x|end", "Logon|nopass"):
        c4 = Client(port)
        equal(c4.request(f"Hello|{version}", 63), b"LogonRequired", "Hello")
        equal(c4.request(text, 511), b"NAK", f"{text}: a logon without a stored password")
        expect(c4.closed(), f"{text}: the connection ends")


def session(port, version, race, *args):
    """The whole session of one workstation: records, data entry, results, a listing, files."""
    dta = os.path.join(race, "RUN5K.DTA")
    c = Client(port)
    equal(c.log_on(version, "desk1", "Secret1"), b"RUN5K", "log-on")
    records = c.request_int("GetN_records")
    equal(records, 6, "records")
    with open(dta, "rb") as f:
        stored = f.read()
    # ReadRec sends the record as stored, also a deleted one.
    equal(c.request("ReadRec|1", 8192), stored[74:148], "ReadRec 1")
    c.send("ReadRec|4")
    equal(c.exact(74)[:1], b"\\", "a deleted record keeps its backslash")
    # WriteRec at the record count appends; beyond it the image is taken and refused.
    equal(c.request("WriteRec|6"), b"ACK", "WriteRec go-ahead")
    c.send(record("201", "NEW RUNNER", chip="CHIP0201"))
    equal(c.receive(), b"ACK", "WriteRec appended")
    equal(c.request_int("GetN_records"), 7, "records after the append")
    equal(c.request("WriteRec|9"), b"ACK", "WriteRec go-ahead beyond the count")
    c.send(record("999", "NOWHERE"))
    equal(c.receive(), b"NAK", "WriteRec beyond the count")
    equal(c.request("WriteRec|2"), b"ACK", "WriteRec over a record")
    c.send(record("102", "MARY JONES-SMITH", "F", "1991-03-04", "CHIP0102"))
    equal(c.receive(), b"ACK", "WriteRec over record 2")
    # CreateIndex: record-count integers, the live records first.
    c.send("CreateIndex")
    index = struct.unpack("<7i", c.exact(28))
    equal(sorted(index[:5]), [1, 2, 3, 5, 6], "index of live records")
    # Every live record counts, record 0's too, once the index is built as before it.
    equal(c.request_int("GetN_competitors"), 6, "competitors")
    # Data entry: a duplicate bib is refused with the cursor's question, then ACK.
    bib_field = c.request_int("GetBibFieldNo")
    equal(bib_field, int(args[0]), "bib field number")
    equal(c.request("Enter|Open", 127), b"ACK", "Open")
    equal(c.request("SetRecord", 127), b"ACK", "SetRecord go-ahead")
    c.send(record("101", "COPY CAT"))
    equal(c.receive(127), b"ACK", "SetRecord")
    equal(c.request("Enter|CmAdd", 127), b"NAK|Field 'Bib' must be unique.", "duplicate bib")
    equal(c.request("Y", 127), b"ACK", "the request's end after the question")
    equal(c.request_int("GetN_records"), 7, "nothing added")
    # A search with hits waits for ACK; a Ping meanwhile is swallowed.
    chip_field = int(args[1])
    equal(c.request_int(f"Enter|dbSearchIndex|{chip_field}|CHIP01|6"), 4, "hits of chips CHIP01*")
    c.send("Ping")
    c.sock.settimeout(0.3)
    try:
        swallowed = c.receive()
    except socket.timeout:
        swallowed = None
    c.sock.settimeout(10)
    equal(swallowed, None, "Ping while hits wait")
    c.send("ACK")
    equal(struct.unpack("<4i", c.exact(16)), (1, 2, 3, 5), "the hits after ACK, by chip")
    equal(c.request(f"Enter|CmSearch|{bib_field}|  103", 127), b"ACK|3", "CmSearch")
    equal(c.request_int("GetCurr_record"), 3, "the cursor moved")
    # Results: appended finishers and times, saved to the result files, read whole.
    equal(c.request("Results|5k|setFinEnd|6", 127), b"ACK", "setFinEnd")
    equal(c.request("Results|5K|setTimeEnd|123456", 127), b"ACK", "setTimeEnd")
    equal(c.request("Results|5K|save", 127), b"ACK", "save")
    bibs = c.request_int("Results|5K|getN_bibs")
    times = c.request_int("Results|5K|getN_times")
    c.send("Results|5K|getRESDEF")
    fins = struct.unpack(f"<{bibs + 1}i", c.exact(4 * (bibs + 1)))
    tims = struct.unpack(f"<{times + 1}i", c.exact(4 * (times + 1)))
    equal(fins[0], bibs, "finish order count")
    equal(fins[-1], 6, "the appended finisher")
    equal(tims[-1], 123456, "the appended time")
    equal(c.request("Results|NoSuchEvent|getN_bibs", 127), b"NAK", "unknown event")
    # A listing run: its output file name, ACK, then the 1388-byte print settings.
    reply = c.request("DoThisFile|RES.lst|0", 8191)
    expect(reply.endswith(b"QVTMP$$$.TXT"), f"output file name: {reply!r}")
    c.send("ACK")
    settings = c.exact(1388)
    expect(len(settings) == 1388, "print settings")
    c.send(b"GetFile|" + reply)
    size = c.int()
    output = c.exact(size)
    expect(b"MARY JONES" in output or b"JOHN SMITH" in output, f"listing output: {output[:200]!r}")
    # A listing that asks: a number and a text, answered by the client.
    reply = c.request("DoThisFile|ASK.lst|0", 8191)
    equal(reply, b"query|?Per page|RECORDS/PAGE", "number question")
    c.send(ints(25, 1))
    reply = c.receive(8191)
    equal(reply, b"querystr|||ORIENTATION|?Orientation", "text question")
    c.send("Landscape")
    reply = c.receive(8191)
    expect(reply.endswith(b"QVTMP$$$.TXT"), f"output after questions: {reply!r}")
    c.send("NAK")  # the client does not fetch it: no print settings follow
    time.sleep(0.2)  # an answer without a reply: the next request must come in a receive of its own
    # Files: fetched, sent, and the listing list.
    c.send("GetFile|RUN5K.INI")
    size = c.int()
    with open(os.path.join(race, "RUN5K.INI"), "rb") as f:
        equal(c.exact(size), f.read(), "GetFile")
    equal(c.request_int("GetFile|NOFILE.TXT"), 0, "a missing file")
    body = b"COMMENT             Sent by a client\r\nEVENT               5K\r\nFIELD               Name\r\n"
    equal(c.request(f"sendFile|NEW.lst|{len(body)}|", 127), b"ACK", "sendFile go-ahead")
    c.send(body)
    equal(c.receive(31), b"ACK", "sendFile")
    with open(os.path.join(race, "NEW.lst"), "rb") as f:
        equal(f.read(), body, "the sent file")
    # A file that cannot be written (a folder has its name) is refused after its bytes.
    equal(c.request("sendFile|DIR.lst|3|", 127), b"ACK", "sendFile go-ahead")
    c.send("abc")
    equal(c.receive(31), b"NAK", "a sent file that could not be written")
    equal(c.request("getComment|NEW.lst", 109), b"Sent by a client", "comment")
    c.send("GetQuoravelFile|NEW.lst")
    size = c.int()
    equal(c.exact(size), body[body.index(b"\r\n") + 2:], "the listing as loaded, its comment line dropped")
    c.send("getLstFiles")
    listing = b""
    while not listing.endswith(b"\x04"):
        chunk = c.receive(1024)
        expect(chunk, "listing list ended early")
        listing += chunk
    expect(listing.endswith(b"\r\n\r\n\x04"), f"list end: {listing!r}")
    names = listing[:-5].split(b"\r\n")
    expect(b"NEW.lst" in names and b"RES.lst" in names, f"listing names: {names!r}")
    equal(c.request("Ping", 18), b"RUN5K", "Ping at the end")


def refusals(port, version, race, *args):
    """A role with few rights and requests out of range: each gets NAK and changes nothing."""
    c = Client(port)
    equal(c.log_on(version, "viewer", "Look"), b"RUN5K", "log-on")
    cases = [
        ("WriteRec|1", b"NAK", "a write without edit rights"),
        ("Results|5K|setFinEnd|1", b"NAK", "a results change without the right"),
        ("Results|5K|setN_bibs|0", b"NAK", "emptying results without the right"),
        ("Enter|CmAdd", b"NAK", "an add without create rights"),
        ("SetCurr_record|99", b"NAK", "a current record out of range"),
        ("SetN_records|1000000", b"NAK", "a record count beyond the file"),
        ("SetN_competitors|-1", b"NAK", "a negative competitor count"),
        ("Results|5K|getBib|999", b"NAK", "a place out of range"),
        ("Results|5K|getAllSearchData|2|5|2", b"NAK", "a reversed range"),
        ("Results|5K|setupSearchField|9999|1", b"NAK", "a record out of range"),
        ("Enter|getSearchData|2|9999", b"NAK", "a key of a record out of range"),
        ("swapRegID|1|9999", b"NAK", "a registration swap out of range"),
        ("StuffInKeyboard|65", b"NAK", "typing without the right"),
        ("sendSMS|5551234|hello", b"NAK", "a text message without the right"),
        ("GetFile|../outside.txt", b"NAK", "a name leading out of the race folder"),
        ("GetFile|/etc/hostname", b"NAK", "an absolute name"),
        ("GetFile|C:\\boot.ini", b"NAK", "a drive letter"),
        ("GetFile|QVClients.xml", b"NAK", "the logon table"),
        ("ReadRec|1|ReadRec|2", b"NAK", "two requests in one"),
        ("NoSuchRequest", b"NAK", "an unknown request"),
        ("DoThisFile|AWARDS.lst|0", b"Cancel|Your role may not run AWARDS.lst", "a listing not on the role's list"),
        ("DoThisFile|../RES.lst|0", b"Cancel|Warning! Cannot find file: ../RES.lst", "a listing outside the race folder"),
    ]
    for text, wanted, what in cases:
        equal(c.request(text, 8191), wanted, what)
    # Out-of-range index list: refused before anything is read.
    equal(c.request("ReCreateIndex|2|100000", 10), b"NAK", "an index list longer than the records")
    # An upload outside the race folder: refused, and its bytes dropped.
    equal(c.request("sendFile|../evil.lst|5|", 127), b"NAK", "an upload outside the race folder")
    c.send("12345")
    equal(c.receive(31), b"NAK", "the dropped bytes of a refused upload")
    equal(c.request("sendFile|QVRoles.xml|5|", 127), b"NAK", "an upload over the role table")
    c.send("<x/>\n")
    equal(c.receive(31), b"NAK", "the dropped bytes of a refused upload")
    # A request that fills the receive buffer is refused whole.
    equal(c.request("ReadRec|" + "1" * 600), b"NAK", "a request longer than the buffer")
    # The role's list limits what it sees.
    c.send("getLstFiles")
    listing = b""
    while not listing.endswith(b"\x04"):
        listing += c.receive(1024)
    equal(listing, b"RES.lst\r\n\r\n\r\n\x04", "the role's listings only")
    equal(c.request("Ping", 18), b"RUN5K", "still served")


def edit_refusals(port, version, race, *args):
    """A role with every record right still meets the limits: requests run together, files the
    server keeps to itself, counts out of range and uploads above the limit. ARGS: the upload
    limit in bytes."""
    limit = int(args[0])
    c = Client(port)
    equal(c.log_on(version, "desk1", "Secret1"), b"RUN5K", "log-on")
    equal(c.request("SetCurr_record|1", 127), b"ACK", "a current record")
    # Two whole requests in one write: the first one's number runs into the second's word.
    for text, what in [
        ("SetCurr_record|4GetCurr_record", "a record move with a request behind it"),
        ("ReadRec|2GetN_records", "a read with a request behind it"),
        ("SetN_competitors|3GetN_competitors", "a count with a request behind it"),
        ("Results|5K|setFinEnd|6Ping", "a finisher with a request behind it"),
    ]:
        equal(c.request(text, 8191), b"NAK", what)
    equal(c.request_int("GetCurr_record"), 1, "the current record stayed")
    # Counts out of range, with the rights to set them.
    for text, what in [
        ("SetN_records|1000000", "a record count beyond the file"),
        ("SetN_records|0", "no records at all"),
        ("SetN_records|-3", "a negative record count"),
        ("SetN_competitors|-1", "a negative competitor count"),
        ("SetN_competitors|7", "more competitors than records"),
    ]:
        equal(c.request(text, 127), b"NAK", what)
    # Files the server keeps: refused, and their announced bytes dropped.
    for name in ["QVRoles.xml", "qvroles.XML", "QVClients.xml", "Roles/Entry.ini", "roles\\Entry.ini", "RUN5K.DTA",
                 "run5k.dta", "RUN5K.lock", "5K.FN2", "5K.TM4", "5k.tm2", "OTHER.FNA"]:
        equal(c.request(f"sendFile|{name}|5|", 127), b"NAK", f"an upload over {name}")
        c.send("xxxxx")
        equal(c.receive(31), b"NAK", f"the dropped bytes of {name}")
    # Above the upload limit: refused and drained; at the limit: written.
    body = b"L" * (limit + 1)
    equal(c.request(f"sendFile|BIG.lst|{len(body)}|", 127), b"NAK", "an upload above the limit")
    c.send(body)
    equal(c.receive(31), b"NAK", "the dropped bytes of the upload above the limit")
    equal(c.request("Ping", 18), b"RUN5K", "served after the refused upload")
    equal(c.request(f"sendFile|FITS.lst|{limit}|", 127), b"ACK", "an upload at the limit")
    c.send(body[:limit])
    equal(c.receive(31), b"ACK", "the upload at the limit written")
    equal(c.request("Ping", 18), b"RUN5K", "still served")


def text_message(port, version, race, *args):
    """sendSMS with the right: ACK once the gateway took it, NAK when it refuses or none is set."""
    c = Client(port)
    equal(c.log_on(version, "desk1", "Secret1"), b"RUN5K", "log-on")
    if args and args[0] == "no-gateway":
        equal(c.request("sendSMS|17755550102|hello", 31), b"NAK", "a message without a gateway")
    else:
        equal(c.request("sendSMS|1 (775) 555-0102|Ann finished 5K in 18:06", 31), b"ACK", "a message the gateway took")
        equal(c.request("sendSMS|17755550199|REFUSE me", 31), b"NAK", "a message the gateway refused")
    equal(c.request("Ping", 18), b"RUN5K", "still served")


def instant_print(port, version, race, *args):
    """instantPrint runs a template of the race folder on the server: ACK, or NAK for a bad
    template name, place or record."""
    c = Client(port)
    equal(c.log_on(version, "desk1", "Secret1"), b"RUN5K", "log-on")
    cases = [
        ("instantPrint|CARD|7|2", b"ACK", "the card of record 2 at place 7"),
        ("instantPrint|NOCARD|1|2", b"NAK", "a template the race folder lacks"),
        ("instantPrint|../CARD|1|2", b"NAK", "a template outside the race folder"),
        ("instantPrint|../INSTPRNT|1|2", b"NAK", "an existing template in the folder above"),
        ("instantPrint|sub/INSTPRNT|1|2", b"NAK", "an existing template in a folder below"),
        ("instantPrint|sub\\INSTPRNT|1|2", b"NAK", "a folder below, named the other way"),
        ("instantPrint|CARD|1|9999", b"NAK", "a record out of range"),
        ("instantPrint|CARD|1|-1", b"NAK", "a negative record"),
        ("instantPrint|CARD|one|2", b"NAK", "a place that is not a number"),
    ]
    for text, wanted, what in cases:
        equal(c.request(text, 31), wanted, what)
    equal(c.request("Ping", 18), b"RUN5K", "still served")


def shared_event(port, version, race, *args):
    """Two clients and a device append to the same event at once; nothing is lost."""
    device_port = int(args[0])
    per_client = int(args[1])
    errors = []

    def writer(name, first_time):
        try:
            c = Client(port, name)
            equal(c.log_on(version, "desk1", "Secret1"), b"RUN5K", f"{name} log-on")
            for i in range(per_client):
                equal(c.request(f"Results|5K|setFinEnd|{1 + i % 2}", 127), b"ACK", f"{name} setFinEnd")
                equal(c.request(f"Results|5K|setTimeEnd|{first_time + i}", 127), b"ACK", f"{name} setTimeEnd")
            c.close()
        except Exception as e:  # noqa: BLE001 - reported by the main thread
            errors.append(f"{name}: {e}")

    def device():
        try:
            d = None
            for _ in range(100):  # the row's listener opens on its own thread
                try:
                    d = socket.create_connection(("127.0.0.1", device_port), timeout=10)
                    break
                except ConnectionRefusedError:
                    time.sleep(0.05)
            expect(d is not None, "the device row does not listen")
            d.sendall(b"INI_CON|Box 1\r\n")
            greeting = b""
            while not greeting.endswith(b"\r\n"):
                greeting += d.recv(256)
            for n, chip in enumerate(["CHIP0103", "CHIP0105"]):
                d.sendall(f"5K|{n + 1:04d}|{chip}|24060110{n:02d}00000||1\r\n".encode())
                time.sleep(0.05)
            time.sleep(0.5)
            d.close()
        except Exception as e:  # noqa: BLE001
            errors.append(f"device: {e}")

    threads = [threading.Thread(target=writer, args=("A", 100000)), threading.Thread(target=writer, args=("B", 200000)),
               threading.Thread(target=device)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)
    expect(not errors, "; ".join(errors))


def killed(port, version, race, *args):
    """A client killed in the middle of a request leaves the others served."""
    a = Client(port, "A")
    b = Client(port, "B")
    equal(a.log_on(version, "desk1", "Secret1"), b"RUN5K", "A log-on")
    equal(b.log_on(version, "desk1", "Secret1"), b"RUN5K", "B log-on")
    equal(a.request("WriteRec|1"), b"ACK", "A's write begins")
    a.send(record("101", "HALF")[:30])
    a.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    a.close()  # reset in the middle of the record
    c = Client(port, "C")
    equal(c.log_on(version, "desk1", "Secret1"), b"RUN5K", "a new client logs on")
    for client in (b, c):
        equal(client.request_int("GetN_records"), 6, f"{client.name} is served")
        equal(client.request("ReadRec|1")[:10], b"  101JOHN ", f"{client.name} reads record 1 unchanged")


def hold(port, version, race, *args):
    """Clients that stay connected, one of them in the middle of a listing's question, until
    the server closes them."""
    held = []
    for name in ("A", "B"):
        c = Client(port, name)
        equal(c.log_on(version, "desk1", "Secret1"), b"RUN5K", f"{name} log-on")
        held.append(c)
    equal(held[0].request("DoThisFile|ASK.lst|0", 8191), b"query|?Per page|RECORDS/PAGE", "a question waits")
    print("READY", flush=True)
    for c in held:
        c.sock.settimeout(30)
        expect(c.closed(), f"{c.name}: the server closed the connection")


def displays(port, version, race, *args):
    """Listings that hand their displays to the workstation: the announcer, the live-results
    board and the duplicates browser, each answered as a workstation does; then a wrong answer
    (the run is cancelled, the connection serves on) and none (cancelled, the connection ends)."""
    announce, board = args[0].encode("cp1252"), args[1].encode("cp1252")
    c = Client(port)
    equal(c.log_on(version, "desk1", "Secret1"), b"RUN5K", "log-on")
    equal(c.request("DoThisFile|ANN.lst|0", 8191), announce, "announcer message")
    c.send("ACK")
    equal(len(c.exact(1388)), 1388, "the announcer's print settings")
    equal(c.receive(512), b"ACK", "the end of the announcer's run")
    equal(c.request("DoThisFile|BOARD.lst|0", 8191), board, "live-results message")
    c.send("ACK")
    count = c.int()
    equal(count, 6, "record count of the selection")
    equal(c.exact(count), bytes([1, 1, 1, 1, 0, 1]), "selection: every record but the deleted one")
    c.send("ACK")
    equal(c.receive(512), b"ACK", "the end of the board's run")
    equal(c.request("DoThisFile|DUPS.lst|0", 8191), b"RemoveDupsBrowse|4", "duplicates message")
    c.send("ACK")
    equal(struct.unpack("<4i", c.exact(16)), (2, 3, 1, 5), "duplicates, grouped by sex")
    equal(c.receive(512), b"ACK", "the end of the duplicates run")
    # A workstation that does not take the duplicates: the run is cancelled, nothing follows.
    equal(c.request("DoThisFile|DUPS.lst|0", 8191), b"RemoveDupsBrowse|4", "duplicates message again")
    equal(c.request("NAK", 8191), b"Cancel|The workstation did not take the listing's display", "duplicates refused")
    equal(c.request("Ping", 18), b"RUN5K", "served after refused duplicates")
    # A wrong answer cancels the run; the connection is served on.
    equal(c.request("DoThisFile|ANN.lst|0", 8191), announce, "announcer message again")
    equal(c.request("NAK", 8191), b"Cancel|The workstation did not take the listing's display", "wrong answer")
    equal(c.request("Ping", 18), b"RUN5K", "served after a cancelled run")
    # No answer within the reply time-out: cancelled, and the connection ends.
    equal(c.request("DoThisFile|BOARD.lst|0", 8191), board, "live-results message again")
    c.sock.settimeout(20)
    equal(c.receive(8191), b"Cancel|The server had no answer from this workstation", "no answer")
    expect(c.closed(), "the connection ends after a missing answer")
    other = Client(port, "B")
    equal(other.log_on(version, "desk1", "Secret1"), b"RUN5K", "the server serves others")


SCENARIOS = {f.__name__: f for f in (handshake, session, refusals, edit_refusals, text_message, instant_print,
                                     shared_event, killed, hold, displays)}


def main():
    signal.alarm(90)
    scenario, port, version, race = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    try:
        SCENARIOS[scenario](port, version, race, *sys.argv[5:])
    except Failure as e:
        print(f"FAILED: {e}", flush=True)
        return 1
    except OSError as e:
        import traceback
        where = traceback.extract_tb(e.__traceback__)[-4:]
        print(f"FAILED: socket error {e} at " + "; ".join(f"line {f.lineno}: {f.line}" for f in where), flush=True)
        return 1
    print("OK", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
