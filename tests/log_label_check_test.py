#!/usr/bin/env python3
"""The log-label check refuses a function's name typed by hand in a log line, a notice or a
device line, or anywhere as "Class::method", and names the file and line; it accepts QV_HERE,
__func__, the names in comments and other texts."""
import os
import subprocess
import sys
import tempfile

CASES = [
    # (file, text, refused)
    ("racedb/a.cpp", 'logWrite(LOG_ERROR, "LocalEventResults::storeRead", __LINE__, "x");', True),
    ("server/b.cpp", 'logWrite(3, "storeClientRecord", __LINE__, "x");', True),
    ("timing/c.cpp", 'NOTICE(LOG_WARNING, "probeBoxes", "Found %d", n);', True),
    ("timing/d.cpp", 'DEVICE_LOG(LOG_ERROR, "SerialIO::proc_time", "Failed");', True),
    ("online/e.cpp", 'send(request, reply, "ServiceClient::signIn");', True),
    ("racedb/f.cpp", 'logWrite(LOG_ERROR, QV_HERE, __LINE__, "x");', False),
    ("racedb/g.cpp", 'logWrite(LOG_ERROR, __func__, __LINE__, "x");', False),
    ("timing/h.cpp", 'NOTICE(LOG_WARNING, QV_HERE, "Found %d", n);', False),
    ("racedb/i.cpp", '// logged as "LocalEventResults::storeRead" before', False),
    ("racedb/j.cpp", 'warn("Place " + std::to_string(p) + " waits: F5 deletes it");', False),
    ("core/function_name.h", '// "Class::method" from a signature', False),
]


def run(checker, path, text):
    with tempfile.TemporaryDirectory() as src:
        full = os.path.join(src, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write("#include <string>\n" + text + "\n")
        done = subprocess.run([sys.executable, checker, src], capture_output=True, text=True)
        return done.returncode, done.stdout


def main():
    checker = sys.argv[1]
    failures = []
    for path, text, refused in CASES:
        rc, out = run(checker, path, text)
        if (rc != 0) != refused:
            failures.append(f"{path}: {text}: expected {'refused' if refused else 'accepted'}, rc {rc}")
        elif refused and f"{path}:2:" not in out:
            failures.append(f"{path}: the report does not name the file and line: {out!r}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
