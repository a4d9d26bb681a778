#!/usr/bin/env python3
"""Checks that a device row's steps ask its family, not its device code.

What one family of timing devices does differently (how its row opens its transport, its
greeting, the idle poll, the commands it takes, its TCP protocol, its goodbye) lives in its
family object (src/timing/device_family.h, picked in device_families.cpp); its parsing lives
in its decoder (device_decoder.h). A test of the device code elsewhere (`== DEV_X`,
`DEV_X !=`, `case DEV_X:`) brings a family's behaviour back into the row, the transports or
the connection thread, where the next family would have to be added by hand.

A test is allowed only in the files listed in ALLOWED: the family table, the decoders and
the chip-read formats, the device table, and the few places that act on a family's reads
rather than run its device (the results editor's device commands, the read replay, the
J-chip checker's reads).

Prints file:line for each test elsewhere in src/ and exits with 1 when there is one.
"""
import os
import re
import sys

from source_files import source_files

ALLOWED = {
    "timing/device_families.cpp",     # the family table
    "timing/line_formats.cpp",        # the decoders: text lines
    "timing/byte_formats.cpp",        # byte-coded records
    "timing/chip_frames.cpp",         # frames and blocks, and the decoder factory
    "timing/chip_formats.cpp",        # the chip-read formats
    "timing/device_table.cpp",        # the device table
    "timing/results_editor_device_link.cpp",
    "timing/read_replay.cpp",
    "timing/chip_read_processing.cpp",
}
TEST = re.compile(r"(?:[!=]=\s*DEV_[A-Z0-9_]+\b|\bDEV_[A-Z0-9_]+\s*[!=]=|\bcase\s+DEV_[A-Z0-9_]+\s*:)")


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    wrong = []
    for full, rel in source_files(src):
        if rel in ALLOWED:
            continue
        with open(full, encoding="latin-1") as f:
            for number, line in enumerate(f, 1):
                code = line.split("//", 1)[0]
                if TEST.search(code):
                    wrong.append(f"{rel}:{number}: tests the device code; ask the row's family "
                                 "(timing/device_family.h) or its decoder")
    for w in wrong:
        print(w)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
