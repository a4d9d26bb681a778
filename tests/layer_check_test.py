#!/usr/bin/env python3
"""The layer check refuses includes that point up the stack or across one level, and wx
outside window code; it accepts includes down the stack and window code that includes ui."""
import os
import subprocess
import sys
import tempfile

CASES = [
    # (file, include line, refused)
    ("core/a.cpp", '#include "listing/listing_item.h"', True),
    ("racedb/b.cpp", '#include "timing/device_rows.h"', True),
    ("timing/c.cpp", '#include "listing/time_formats.h"', True),   # same level
    ("racedb/d.cpp", '#include "racedb/gui/event_dialog.h"', True),  # engine includes window code
    ("listing/e.cpp", "#include <wx/wx.h>", True),
    ("timing/f.cpp", '#include "core/time_formats.h"', False),
    ("racedb/gui/g.cpp", '#include "ui/main_frame.h"', False),
    ("ui/h.cpp", '#include "racedb/gui/event_dialog.h"', False),
    ("apps/qvserver/i.cpp", '#include "timing/device_rows.h"', False),
]


def main():
    checker = sys.argv[1]
    failures = 0
    for path, line, refused in CASES:
        with tempfile.TemporaryDirectory() as src:
            full = os.path.join(src, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(line + "\n")
            rc = subprocess.run([sys.executable, checker, src], capture_output=True).returncode
            if (rc != 0) != refused:
                print(f"{path}: {line}: expected {'refused' if refused else 'accepted'}, rc {rc}")
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
