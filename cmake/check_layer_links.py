#!/usr/bin/env python3
"""Checks that every engine layer links each layer whose headers it includes.

A layer's static library names the layers it links in CMakeLists.txt
(qv_layer(<name> LINKS qv_<below> ...)). A static link resolves a layer's references only
through the libraries that follow it, so a layer that includes another layer's header must
reach that layer through its links, directly or through a layer it links; otherwise the
program links by chance of the order in one build and fails in another.

Usage: check_layer_links.py CMakeLists.txt src. Prints each include without its link and
exits with 1 when there is one.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402  (the layer stack and the include resolution)

QV_LAYER = re.compile(r"^\s*qv_layer\s*\(\s*(\w+)((?:[^)]|\n)*)\)", re.MULTILINE)


def declared_links(cmake_file):
    """The qv_ layers each qv_layer(...) names after LINKS."""
    with open(cmake_file, encoding="utf-8") as f:
        text = re.sub(r"#[^\n]*", "", f.read())
    links = {}
    for m in QV_LAYER.finditer(text):
        words = m.group(2).split()
        after = words[words.index("LINKS") + 1:] if "LINKS" in words else []
        links[m.group(1)] = {w[3:] for w in after if w.startswith("qv_")}
    return links


def reachable(links, layer):
    seen, todo = set(), [layer]
    while todo:
        for below in links.get(todo.pop(), ()):
            if below not in seen:
                seen.add(below)
                todo.append(below)
    return seen


def main():
    cmake_file, src = sys.argv[1], sys.argv[2]
    links = declared_links(cmake_file)
    wrong = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            rel = os.path.relpath(os.path.join(root, name), src).replace(os.sep, "/")
            own = check_layers.layer_of(rel)
            if own not in links:
                continue  # window code links every engine layer
            have = reachable(links, own)
            with open(os.path.join(src, rel), encoding="latin-1") as f:
                for number, line in enumerate(f, 1):
                    m = check_layers.INCLUDE.match(line)
                    if not m or m.group(1) != '"':
                        continue
                    path, found = check_layers.resolve(src, rel, m.group(2))
                    if path is None or not found:
                        continue  # the layer check reports these
                    theirs = check_layers.layer_of(path)
                    if theirs == own or theirs not in links or theirs in have:
                        continue
                    wrong.append(f"{rel}:{number}: includes {m.group(2)}, but qv_{own} does not "
                                 f"link qv_{theirs} (add it to qv_layer({own} LINKS ...))")
    for w in wrong:
        print(w)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
