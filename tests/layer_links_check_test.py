#!/usr/bin/env python3
"""The link check refuses a layer that includes another layer's header without linking that
layer (directly or through a layer it links), and accepts one whose links reach it."""
import os
import subprocess
import sys
import tempfile

HEADERS = ["core/text.h", "racedb/records.h", "timing/device_race_parts.h", "listing/runner.h"]

CASES = [
    # (name, CMake layer lines, file, include line, refused)
    ("include without link", "qv_layer(client LINKS qv_racedb qv_listing)",
     "client/core/a.h", '#include "timing/device_race_parts.h"', True),
    ("direct link", "qv_layer(client LINKS qv_racedb qv_listing qv_timing)",
     "client/core/a.h", '#include "timing/device_race_parts.h"', False),
    ("link through a lower layer", "qv_layer(client LINKS qv_listing)",
     "client/b.cpp", '#include "core/text.h"', False),
    ("relative include", "qv_layer(client LINKS qv_listing)",
     "client/core/c.cpp", '#include "../../timing/device_race_parts.h"', True),
    ("link only in a comment", "# qv_layer(client LINKS qv_timing)\nqv_layer(client LINKS qv_racedb)",
     "client/d.cpp", '#include "timing/device_race_parts.h"', True),
    ("links over several lines", "qv_layer(client LINKS qv_racedb\n  qv_timing OpenSSL::SSL)",
     "client/e.cpp", '#include "timing/device_race_parts.h"', False),
    ("its own layer", "qv_layer(client LINKS qv_racedb)",
     "client/f.cpp", '#include "client/core/x.h"', False),
]

BASE = ("qv_layer(core LINKS Threads::Threads)\nqv_layer(racedb LINKS qv_core)\n"
        "qv_layer(timing LINKS qv_racedb)\nqv_layer(listing LINKS qv_racedb)\n")


def main():
    checker = sys.argv[1]
    failures = 0
    for name, layers, path, line, refused in CASES:
        with tempfile.TemporaryDirectory() as tree:
            src = os.path.join(tree, "src")
            for header in HEADERS + ["client/core/x.h"]:
                os.makedirs(os.path.join(src, os.path.dirname(header)), exist_ok=True)
                with open(os.path.join(src, header), "w") as f:
                    f.write("#pragma once\n")
            full = os.path.join(src, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(line + "\n")
            cmake = os.path.join(tree, "CMakeLists.txt")
            with open(cmake, "w") as f:
                f.write(BASE + layers + "\n")
            rc = subprocess.run([sys.executable, checker, cmake, src], capture_output=True).returncode
            if (rc != 0) != refused:
                print(f"{name}: expected {'refused' if refused else 'accepted'}, rc {rc}")
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
