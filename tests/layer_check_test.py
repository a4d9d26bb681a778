#!/usr/bin/env python3
"""The layer check refuses includes that point up the stack or across one level, wx outside
window code, window code in an engine folder, "../" includes that reach up or out of src/, includes of a
layer's headers that the layer does not have, and includes that run up a floor of src/ui
(ui/base < the subsystems' folders < the shell in ui/); it accepts includes down the stack, a
subsystem's folder that includes ui/base or a subsystem's folder it is known to use (but no
other), and the shell that includes any of them; it refuses an include of the workstation's own code (client/, ui/client/)
anywhere but in that code and QVClient's program (apps/qvclient/); it judges an include whose path
passes through ".." as the file it reaches."""
import os
import subprocess
import sys
import tempfile

# The header files that every planted tree has besides the case's own file.
HEADERS = ["core/time_formats.h", "listing/listing_item.h", "listing/time_formats.h", "timing/device_rows.h",
           "ui/main_frame.h", "ui/racedb/event_dialog.h", "racedb/results_store.h", "ui/base/child.h",
           "ui/online/online_menus.h", "ui/client/workstation.h", "client/core/tcp_client.h"]

CASES = [
    # (file, include line, refused)
    ("core/a.cpp", '#include "listing/listing_item.h"', True),
    ("racedb/b.cpp", '#include "timing/device_rows.h"', True),
    ("timing/c.cpp", '#include "listing/time_formats.h"', True),   # same level
    ("racedb/d.cpp", '#include "ui/racedb/event_dialog.h"', True),  # engine includes window code
    ("listing/e.cpp", "#include <wx/wx.h>", True),
    ("racedb/gui/j.cpp", '#include "racedb/results_store.h"', True),  # window folder in an engine layer
    ("timing/protocols/k.cpp", "#include <wx/string.h>", True),      # wx in an engine sub-folder
    ("racedb/l.cpp", '#include "../listing/listing_item.h"', True),  # "../" up the stack
    ("timing/protocols/m.cpp", '#include "../../ui/main_frame.h"', True),
    ("core/n.cpp", '#include "../../outside.h"', True),               # "../" out of src/
    ("listing/o.cpp", '#include "../listing/time_formats.h"', False),  # "../" into its own layer
    ("timing/p.cpp", '#include "../core/time_formats.h"', False),      # "../" down the stack
    ("timing/q.cpp", '#include "core/missing.h"', True),              # no such header in core
    ("ui/racedb/r.cpp", '#include "ui/racedb/missing.h"', True),
    ("ui/racedb/s.cpp", '#include "event_dialog.h"', False),          # beside it, in its folder
    ("timing/f.cpp", '#include "core/time_formats.h"', False),
    ("ui/racedb/g.cpp", '#include "ui/base/child.h"', False),        # a subsystem on the floor below
    ("ui/racedb/u.cpp", '#include "ui/online/online_menus.h"', False),  # a subsystem it uses
    # Between subsystems' folders only the uses the check knows.
    ("ui/online/sa.cpp", '#include "../racedb/event_dialog.h"', False),
    ("ui/timing/sb.cpp", '#include "ui/racedb/event_dialog.h"', True),
    ("ui/listing/sc.cpp", '#include "../online/online_menus.h"', True),
    ("ui/output/sd.cpp", '#include "ui/racedb/event_dialog.h"', True),
    ("ui/fresh/se.cpp", '#include "ui/online/online_menus.h"', True),     # a new folder uses nothing yet
    ("ui/server/sf.cpp", '#include "ui/client/workstation.h"', True),     # QVServer's windows reach the workstation's
    ("ui/racedb/v.cpp", '#include "ui/main_frame.h"', True),        # a subsystem reaches the shell
    ("ui/online/w.cpp", '#include "../main_frame.h"', True),
    ("ui/base/x.cpp", '#include "ui/online/online_menus.h"', True),  # the base reaches a subsystem
    ("ui/base/y.cpp", '#include "ui/main_frame.h"', True),          # the base reaches the shell
    ("ui/base/z.cpp", '#include "child.h"', False),                   # beside it, in the base
    ("ui/client/workstation.cpp", '#include "ui/main_frame.h"', True),   # the workstation reaches the shell
    ("ui/h.cpp", '#include "ui/racedb/event_dialog.h"', False),
    ("apps/qvserver/i.cpp", '#include "timing/device_rows.h"', False),
    ("apps/qvserver/t.cpp", '#include "../../ui/main_frame.h"', False),
    # The workstation's own code: only itself and QVClient's program include it.
    ("ui/racedb/wa.cpp", '#include "ui/client/workstation.h"', True),     # a QVServer window
    ("ui/online/wb.cpp", '#include "../client/workstation.h"', True),
    ("ui/wc.cpp", '#include "ui/client/workstation.h"', True),            # the shell both programs share
    ("apps/qvserver/wd.cpp", '#include "ui/client/workstation.h"', True),
    ("ui/listing/we.cpp", '#include "client/core/tcp_client.h"', True),    # the link, from a window
    ("apps/qvserver/wf.cpp", '#include "client/core/tcp_client.h"', True),
    ("apps/qvclient/wg.cpp", '#include "ui/client/workstation.h"', False),
    ("apps/qvclient/wh.cpp", '#include "client/core/tcp_client.h"', False),
    ("ui/client/wi.cpp", '#include "workstation.h"', False),
    ("ui/client/wj.cpp", '#include "client/core/tcp_client.h"', False),
    ("ui/client/wk.cpp", '#include "ui/racedb/event_dialog.h"', False),   # the workstation uses QVServer's windows
    # A path through "..." counts as the file it reaches, whichever folder it passes on the way.
    ("ui/online/na.cpp", '#include "ui/racedb/../client/workstation.h"', True),
    ("ui/racedb/nb.cpp", '#include "ui/base/../main_frame.h"', True),
    ("racedb/nc.cpp", '#include "core/../timing/device_rows.h"', True),
    ("listing/nd.cpp", '#include "core/../../outside.h"', True),
    ("timing/ne.cpp", '#include "listing/../core/time_formats.h"', False),
    ("ui/online/nf.cpp", '#include "ui/client/../racedb/event_dialog.h"', False),
]


def main():
    checker = sys.argv[1]
    failures = 0
    for path, line, refused in CASES:
        with tempfile.TemporaryDirectory() as src:
            for header in HEADERS:
                os.makedirs(os.path.join(src, os.path.dirname(header)), exist_ok=True)
                with open(os.path.join(src, header), "w") as f:
                    f.write("#pragma once\n")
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
