#!/usr/bin/env python3
"""Checks that every #include in src/ points down the layer stack.

The stack, lowest first: platform < core < racedb < timing, listing, output, messaging,
online < server, client < ui < apps. Layers on one level do not include each other. A folder
is one layer: window code lives in src/ui (with a folder per subsystem) and src/apps, which
alone may include wx; no engine folder holds a gui/ folder.

The window layer has floors of its own, lowest first: ui/base (what every window shares), the
subsystems' folders ui/<subsystem>/, and the shell in ui/ itself (the Workspace, the main frame,
the application object). An include may not run up a floor. A subsystem's folder includes only
the subsystems' folders it is known to use (UI_SUBSYSTEM_USES); any other include between them
is refused.

The workstation's own code (the engine folder client/ and the windows of ui/client/) is included
only by itself and QVClient's program (apps/qvclient/): QVServer's windows, the shell both
programs share and QVServer's program reach the race through the seams, never the link.

An include is resolved as the compiler does: relative to the including file's folder first
(so "../x.h" and "x.h" count as the file they name), else below src/; either way its path is
normalised first, so "ui/racedb/../client/x.h" counts as the file of ui/client it reaches. An include of
"<layer>/x.h" must name a header that exists in that layer's folder, and a relative include
must stay inside src/.
Prints each wrong include and exits with 1 when there is one; with --stamp FILE, touches FILE
when all is well (the build's check step).
"""
import os
import posixpath
import sys
import re

LEVEL = {"platform": 0, "core": 1, "racedb": 2, "timing": 3, "listing": 3, "output": 3,
         "messaging": 3, "online": 3, "server": 4, "client": 4, "ui": 5, "apps": 6}
WINDOW_LAYERS = ("ui", "apps")
UI_FLOOR_NAMES = ("ui/base", "a subsystem's folder of ui", "the shell in ui/")
# Includes up a floor that are known and on their way out, each with its reason.
KNOWN_UP_A_FLOOR = set()
# The subsystems' folders of ui each subsystem's windows may include besides their own and ui/base.
# The entry window and the change-event dialog of the online windows use each other.
UI_SUBSYSTEM_USES = {
    "client": ("editor", "listing", "output", "racedb", "server", "timing"),
    "editor": ("output",),
    "listing": ("output", "racedb"),
    "online": ("racedb",),
    "racedb": ("online", "output", "timing"),
}
# The workstation's own folders, and the only folders that may include them.
WORKSTATION_ONLY = ("client/", "ui/client/")
WORKSTATION_INCLUDERS = ("client/", "ui/client/", "apps/qvclient/")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path):
    return path.split("/", 1)[0]


def ui_floor(path):
    """0: ui/base, 1: a subsystem's folder, 2: the shell (a file of ui/ itself)."""
    parts = path.split("/")
    if len(parts) == 2:
        return 2
    return 0 if parts[1] == "base" else 1


def ui_subsystem(path):
    """The subsystem's folder of a file of ui/<subsystem>/ (None for ui/base and the shell)."""
    parts = path.split("/")
    return parts[1] if len(parts) > 2 and parts[1] != "base" else None


def is_window_code(rel):
    return layer_of(rel) in WINDOW_LAYERS


def resolve(src, rel, target):
    """The include's file below src/ (None when it leaves src/), and whether it was found."""
    here = posixpath.dirname(rel)
    beside = posixpath.normpath(posixpath.join(here, target))
    relative = target.startswith(("./", "../"))
    if relative or os.path.isfile(os.path.join(src, beside)):
        if beside == ".." or beside.startswith("../"):
            return None, False
        return beside, os.path.isfile(os.path.join(src, beside))
    # Judged as the file it reaches: "ui/racedb/../client/x.h" is a file of ui/client.
    below = posixpath.normpath(target)
    if below == ".." or below.startswith("../"):
        return None, False
    return below, os.path.isfile(os.path.join(src, below))


def check_file(src, rel, wrong):
    own = layer_of(rel)
    window = is_window_code(rel)
    if not window and "gui" in rel.split("/")[1:-1]:
        wrong.append(f"{rel}: window code in the engine layer {own} (it belongs in src/ui/{own}/)")
    with open(os.path.join(src, rel), encoding="latin-1") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, target = m.groups()
            if kind == "<":
                if target.startswith("wx/") and not window:
                    wrong.append(f"{rel}:{number}: wx header {target} outside window code")
                continue
            path, found = resolve(src, rel, target)
            if path is None:
                wrong.append(f"{rel}:{number}: includes {target}, which leaves src/")
                continue
            theirs = layer_of(path)
            if theirs not in LEVEL:
                continue
            if not found:
                wrong.append(f"{rel}:{number}: includes {target}, which is no header of the {theirs} layer")
                continue
            if path.startswith(WORKSTATION_ONLY) and not rel.startswith(WORKSTATION_INCLUDERS):
                wrong.append(f"{rel}:{number}: includes {target} ({path}), the workstation's own code, which only "
                             f"{', '.join('src/' + p for p in WORKSTATION_INCLUDERS)} include")
                continue
            if theirs == own:
                if own == "ui" and ui_floor(path) > ui_floor(rel) and (rel, path) not in KNOWN_UP_A_FLOOR:
                    wrong.append(f"{rel}:{number}: includes {target} ({path}), which is on a floor above it "
                                 f"({UI_FLOOR_NAMES[ui_floor(path)]} over {UI_FLOOR_NAMES[ui_floor(rel)]})")
                    continue
                mine, used = ui_subsystem(rel), ui_subsystem(path)
                if own == "ui" and mine and used and used != mine and used not in UI_SUBSYSTEM_USES.get(mine, ()):
                    wrong.append(f"{rel}:{number}: includes {target} ({path}): the windows of ui/{mine}/ "
                                 f"do not use those of ui/{used}/ (UI_SUBSYSTEM_USES)")
                continue
            if LEVEL[theirs] >= LEVEL[own]:
                wrong.append(f"{rel}:{number}: includes {target} ({path}), which is not below it in the stack")


def main():
    args = sys.argv[1:]
    stamp = None
    if args and args[0] == "--stamp":
        stamp, args = args[1], args[2:]
    src = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "src")
    wrong = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            rel = os.path.relpath(os.path.join(root, name), src).replace(os.sep, "/")
            if layer_of(rel) not in LEVEL:
                wrong.append(f"{rel}: in no layer of the stack")
                continue
            check_file(src, rel, wrong)
    for w in wrong:
        print(w)
    if wrong:
        return 1
    if stamp:
        with open(stamp, "w") as f:
            f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
