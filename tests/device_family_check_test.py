#!/usr/bin/env python3
"""The device-family check refuses a test of the device code outside the family table, the
decoders and the few listed files, and names the file and line; it accepts the listed files,
a device code used as a value, and a test in a comment."""
import os
import subprocess
import sys
import tempfile

CASES = [
    # (file, text, refused)
    ("timing/serial_poll.cpp", "if (device == DEV_SUMMIT) return;", True),
    ("timing/device_startup.cpp", "switch (device) { case DEV_JCHIP: break; }", True),
    ("timing/tcp_thread.cpp", "if (DEV_RFID != device_) return;", True),
    ("timing/device_transport.cpp", "bool rts = device!=DEV_PUSH_BUTTON;", True),
    ("ui/timing/timers.cpp", "if (row->device == DEV_MACSHA) stop();", True),
    ("timing/device_families.cpp", "case DEV_JCHIP: return jChip;", False),
    ("timing/line_formats.cpp", "if (device == DEV_PSION) psion();", False),
    ("timing/device_rows.cpp", "int code = DEV_PSION; rows.start(DEV_JCHIP);", False),
    ("timing/serial_io.cpp", "// Once (device == DEV_SUMMIT) asked here.", False),
]


def run(checker, files):
    with tempfile.TemporaryDirectory() as src:
        for path, text in files.items():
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
        rc, out = run(checker, {path: text})
        if (rc != 0) != refused:
            failures.append(f"{path}: {text}: expected {'refused' if refused else 'accepted'}, rc {rc}")
        elif refused and f"{path}:2:" not in out:
            failures.append(f"{path}: the report does not name the file and line: {out!r}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
