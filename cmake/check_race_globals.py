#!/usr/bin/env python3
"""Checks that only the race database (src/racedb/) names the process-wide state of the open race.

Everything above the race database reaches the race through its seams: records through
recordStore(), the events through raceEvents(), each event's results through the results
store interface, race files through raceFiles(), the main database through raceDatabase(),
questions and status through the UI host. A second program fills the same seams over its
link, so code that names the globals directly would work in one program only.

The globals (each a word anywhere in a file, comments included):
- dbState      the database state: record counts, live flags, search areas, the data file.
- eventList    the head of the open race's events list.
- readJournal  the read journal of the open race (device rows append through
               journalReadBlock(), the start-up wiring sets its carry through setJournalCarry()).
Accessors that are already seams (resultsDatabase(), raceSession(), the race paths) and the
race's rules, entry index and settings are not listed: they are read through their own
interfaces or are not the open race's data.

Prints file:line for each mention outside src/racedb/ and exits with 1 when there is one.
"""
import os
import re
import sys

GLOBALS = ("dbState", "eventList", "readJournal")
NAMES = re.compile(r"\b(" + "|".join(GLOBALS) + r")\b")
SOURCE_ENDINGS = (".cpp", ".h", ".cc", ".hpp", ".inl")



def inside_race_database(rel):
    return rel.startswith("racedb/")


def mentions(full):
    with open(full, encoding="latin-1") as f:
        for number, line in enumerate(f, 1):
            m = NAMES.search(line)
            if m:
                yield number, m.group(1)


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    wrong = []
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_ENDINGS):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            if inside_race_database(rel):
                continue
            for number, global_name in mentions(full):
                wrong.append(f"{rel}:{number}: names {global_name}, which only src/racedb/ may use; "
                             "reach the race through its seams")
    for w in wrong:
        print(w)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
