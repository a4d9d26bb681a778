#!/usr/bin/env python3
"""Checks that every #include in src/ points down the layer stack.

The stack, lowest first: platform < core < racedb < timing, listing, output, messaging,
online < server, client < ui < apps. Layers on one level do not include each other. Window
code (gui/ folders, src/ui, src/apps) may include wx; no other code may.
Prints each wrong include and exits with 1 when there is one; with --stamp FILE, touches FILE
when all is well (the build's check step).
"""
import os
import re
import sys

LEVEL = {"platform": 0, "core": 1, "racedb": 2, "timing": 3, "listing": 3, "output": 3,
         "messaging": 3, "online": 3, "server": 4, "client": 4, "ui": 5, "apps": 6}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path):
    return path.split("/", 1)[0]


def level_of(rel):
    """Window code of a subsystem (its gui/ folder) sits with src/ui in the window layer."""
    return LEVEL["ui"] if "/gui/" in rel else LEVEL[layer_of(rel)]


def is_window_code(rel):
    return "/gui/" in rel or rel.startswith(("ui/", "apps/"))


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
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            own = layer_of(rel)
            window = is_window_code(rel)
            with open(full, encoding="latin-1") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    kind, target = m.groups()
                    if kind == "<":
                        if target.startswith("wx/") and not window:
                            wrong.append(f"{rel}:{number}: wx header {target} outside window code")
                        continue
                    if layer_of(target) not in LEVEL:
                        continue
                    mine, theirs = level_of(rel), level_of(target)
                    same_engine_layer = layer_of(target) == own and mine == theirs
                    both_windows = mine == theirs == LEVEL["ui"]
                    if theirs >= mine and not same_engine_layer and not both_windows:
                        wrong.append(f"{rel}:{number}: includes {target}, which is not below it in the stack")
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
