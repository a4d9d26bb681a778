#!/usr/bin/env python3
"""Checks that every #include in src/ points down the layer stack.

The stack, lowest first: platform < core < racedb < timing, listing, output, messaging,
online < server, client < ui < apps. Layers on one level do not include each other. A folder
is one layer: window code lives in src/ui (with a folder per subsystem) and src/apps, which
alone may include wx; no engine folder holds a gui/ folder.

The window layer has floors of its own, lowest first: ui/base (what every window shares), the
subsystems' folders ui/<subsystem>/ (which may include each other), and the shell in ui/ itself
(the Workspace, the main frame, the application object). An include may not run up a floor.

An include is resolved as the compiler does: relative to the including file's folder first
(so "../x.h" and "x.h" count as the file they name), else below src/. An include of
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
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path):
    return path.split("/", 1)[0]


def ui_floor(path):
    """0: ui/base, 1: a subsystem's folder, 2: the shell (a file of ui/ itself)."""
    parts = path.split("/")
    if len(parts) == 2:
        return 2
    return 0 if parts[1] == "base" else 1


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
    return target, os.path.isfile(os.path.join(src, target))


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
            if theirs == own:
                if own == "ui" and ui_floor(path) > ui_floor(rel) and (rel, path) not in KNOWN_UP_A_FLOOR:
                    wrong.append(f"{rel}:{number}: includes {target} ({path}), which is on a floor above it "
                                 f"({UI_FLOOR_NAMES[ui_floor(path)]} over {UI_FLOOR_NAMES[ui_floor(rel)]})")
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
