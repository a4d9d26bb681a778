#!/usr/bin/env python3
"""The race-globals check refuses each global of the open race outside src/racedb/, in code and
in comments, and names the file and line; it accepts the globals inside src/racedb/ and words
that only contain a global's name."""
import os
import subprocess
import sys
import tempfile

CASES = [
    # (file, text, refused)
    ("ui/a.cpp", "int n = dbState().n_records;", True),
    ("server/b.cpp", "for (EventResults* e = eventList; e; e = e->next) {}", True),
    ("output/c.h", "(void)readJournal().append(block);", True),
    ("online/d.cpp", "// Walks eventList to find the event.", True),
    ("apps/qvserver/e.cpp", "auto& state = dbState ();", True),
    ("timing/f.cpp", "int n = dbState().n_records;", True),
    ("racedb/g.cpp", "int n = dbState().n_records; EventResults* e = eventList;", False),
    ("racedb/gui/h.cpp", "(void)readJournal().append(block);", False),
    ("ui/i.cpp", "std::string p = readJournalPath(); int eventListSize = 0; // dbStates", False),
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
    # A new listing file is not waiting: one mention among clean files fails the tree.
    rc, out = run(checker, {"racedb/a.cpp": "dbState();", "ui/b.cpp": "raceEvents().first();",
                            "listing/new_statement.cpp": "// eventList"})
    if rc == 0 or "listing/new_statement.cpp:2:" not in out or "racedb/a.cpp" in out or "ui/b.cpp" in out:
        failures.append(f"a tree with one mention in listing/new_statement.cpp: rc {rc}, {out!r}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
