#!/usr/bin/env python3
"""The device-family check refuses a test of the device code outside the family table, the
decoders and the few listed files, and names the file and line; it accepts the listed files,
a device code used as a value, and a test in a comment."""
import sys

from check_cases import case_failures, report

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


def main():
    checker = sys.argv[1]
    return report(case_failures(checker, CASES, "#include <string>"))


if __name__ == "__main__":
    sys.exit(main())
