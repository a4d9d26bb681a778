#!/usr/bin/env python3
"""The race-globals check refuses each global of the open race outside src/racedb/, and each
local road outside the places it is allowed, in code and in comments, and names the file and
line; it accepts them where they are allowed and words that only contain one's name."""
import os
import subprocess
import sys
import tempfile

CASES = [
    # (file, text, refused)
    ("ui/a.cpp", "int n = dbState().n_records;", True),
    ("server/b.cpp", "for (LocalEventResults* e = eventList; e; e = e->next) {}", True),
    ("output/c.h", "(void)readJournal().append(block);", True),
    ("online/d.cpp", "// Walks eventList to find the event.", True),
    ("apps/qvserver/e.cpp", "auto& state = dbState ();", True),
    ("timing/f.cpp", "int n = dbState().n_records;", True),
    ("racedb/g.cpp", "int n = dbState().n_records; LocalEventResults* e = eventList;", False),
    ("racedb/gui/h.cpp", "(void)readJournal().append(block);", False),
    ("ui/i.cpp", "std::string p = readJournalPath(); int eventListSize = 0; // dbStates", False),
    ("timing/p.cpp", "std::lock_guard lock(globalLock);", True),
    ("core/q.cpp", "std::lock_guard<std::recursive_mutex> lock(globalLock);", True),
    ("server/r.cpp", "// Under globalLock the count stands still.", True),
    ("racedb/s.cpp", "std::lock_guard lock(globalLock);", False),
    # The local record write: the race database and the server's handlers only.
    ("listing/j.cpp", "if (writeRecord(write) != RecordStatus::Ok) ++failed;", True),
    ("online/k.cpp", "(void)writeRecords(batch, &written);", True),
    ("ui/online/l.h", "// Stored with writeRecords, under the lock.", True),
    ("server/m.cpp", "switch (writeRecord(write)) { default: break; }", False),
    ("racedb/n.cpp", "return writeRecords(writes, &written);", False),
    ("listing/o.cpp", "(void)recordStore().writeMany(puts, written); int writeRecordCount = 0;", False),
    # A race file's path built by hand: only where the race folder itself is served or kept.
    ("ui/online/t.cpp", "Dictionary mapping(raceFolder + \"RunSignUp_fields_mapping.ini\");", True),
    ("online/u.cpp", "std::string path = raceFolder + name + \".GRU\";", True),
    ("listing/v.cpp", "return folder + raceFolder;", True),
    ("ui/w.cpp", "openEditFile(raceFolder+\"KEYS\", false, false);", True),
    ("server/x.cpp", "std::string path = raceFolder + name;", False),
    ("ui/server/y.cpp", "listFiles(raceFolder + \"*.LST\");", False),
    ("core/z.cpp", "return raceFolder + raceName;", False),
    ("ui/a.cpp", "if (raceFolder.empty()) return; openEditFile(raceFiles().pathForWriting(\"KEYS\"));", False),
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
