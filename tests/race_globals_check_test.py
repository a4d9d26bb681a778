#!/usr/bin/env python3
"""The race-globals check refuses each global of the open race outside src/racedb/, each local
road outside the places it is allowed, the race database's own event outside the files built on
it and a walk of the events' list link outside src/racedb/, in code and in comments, a call of
the record engine's writes where the local record write is refused, and a path built by hand in
a file waiting to move beyond the lines it holds, and names the file and line; it accepts them
where they are allowed and words that only contain one's name."""
import sys

from check_cases import case_failures, report, run_check

CASES = [
    # (file, text, refused)
    ("ui/a.cpp", "int n = dbState().n_records;", True),
    ("server/b.cpp", "for (LocalEventResults* e = eventList; e; e = e->next()) {}", True),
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
    # The record engine's writes: where the local record write is allowed; the protocol word is no call.
    ("listing/e1.cpp", "db.WriteRec(record, true);", True),
    ("listing/e2.cpp", "if (!run.db.WriteField(field, r)) ++failed;", True),
    ("ui/racedb/e3.cpp", "if (database->WriteRec(n) != 0) return;", True),
    ("online/e4.cpp", "(void)db . WriteField (field, n);", True),
    ("racedb/e5.cpp", "if (db->WriteField(modified, n)) return;", False),
    ("server/e6.cpp", "return engine.WriteRec(n) == 0;", False),
    ("client/core/e7.cpp", "// \"WriteRec|n\", \"ACK\", the image", False),
    ("listing/e8.cpp", "(void)recordStore().write(record, db.packRecord()); int WriteRecords = 0;", False),
    # A race file's path built by hand: only where the race folder itself is served or kept.
    ("ui/online/t.cpp", "Dictionary mapping(raceFolder + \"RunSignUp_fields_mapping.ini\");", True),
    ("online/u.cpp", "std::string path = raceFolder + name + \".GRU\";", True),
    ("listing/v.cpp", "return folder + raceFolder;", True),
    ("ui/w.cpp", "openEditFile(raceFolder+\"KEYS\", false, false);", True),
    ("server/x.cpp", "std::string path = raceFolder + name;", False),
    ("ui/server/y.cpp", "listFiles(raceFolder + \"*.LST\");", False),
    ("core/z.cpp", "return raceFolder + raceName;", False),
    ("ui/a.cpp", "if (raceFolder.empty()) return; openEditFile(raceFiles().pathForWriting(\"KEYS\"));", False),
    # The race database's own event, its arrays and its header: the workstation's event only.
    ("ui/c1.cpp", "auto copy = std::make_unique<LocalEventResults>(\"5K\", 10);", True),
    ("listing/c2.h", "#include \"racedb/results_store.h\"", True),
    ("server/c3.cpp", "(void)localEvent(event).placeList().retime(1, 0);", True),
    ("listing/c7.cpp", "#include \"racedb/place_list.h\"", True),
    ("ui/c8.cpp", "const PlaceList& places = list;", True),
    ("client/core/c4.cpp", "// Each event is a LocalEventResults.", True),
    ("client/core/remote_event.cpp", "auto copy = std::make_unique<LocalEventResults>(); (void)copy->placeList();", False),
    ("racedb/c5.cpp", "LocalEventResults* e = eventList; (void)e->placeList().finishOrder();", False),
    ("listing/c6.cpp", "#include \"racedb/event_results.h\"\nEventResults* e = raceEvents().first();", False),
    # The events' list link: walked through raceEvents() only.
    ("ui/d1.cpp", "for (EventResults* e = raceEvents().first(); e; e = e->next) {}", True),
    ("timing/d2.cpp", "void f(EventResults* event) { EventResults* after = event->next; }", True),
    ("listing/d3.cpp", "if (!raceEvents().first()->next) return;", True),
    ("ui/client/d4.cpp", "auto* e = raceEvents().byName(name); while (e) e = e->next;", True),
    ("client/core/d5.cpp", "void f(RemoteEvent& e) { (void)e.next(); }", True),
    ("client/core/remote_event.cpp", "void RemoteEvent::f() { RemoteEvent* e = this; e->setNext(nullptr); }", True),
    ("timing/d6.cpp", "if (event->pre_event->next) return;", True),
    ("ui/d7.cpp", "for (FieldDef* f = form; f; f = f->next) {}", False),
    ("listing/d8.cpp", "for (EventResults* e : raceEvents().all()) (void)e->name;", False),
    ("timing/d9.cpp", "for (EventResults* e = event; e; e = raceEvents().following(e)) {}", False),
    ("racedb/d10.cpp", "for (LocalEventResults* e = eventList; e; e = e->next()) {}", False),
]


def run(checker, files):
    return run_check(checker, files, "#include <string>")


def main():
    checker = sys.argv[1]
    failures = case_failures(checker, CASES, "#include <string>")
    # A new listing file is not waiting: one mention among clean files fails the tree.
    rc, out = run(checker, {"racedb/a.cpp": "dbState();", "ui/b.cpp": "raceEvents().first();",
                            "listing/new_statement.cpp": "// eventList"})
    if rc == 0 or "listing/new_statement.cpp:2:" not in out or "racedb/a.cpp" in out or "ui/b.cpp" in out:
        failures.append(f"a tree with one mention in listing/new_statement.cpp: rc {rc}, {out!r}")
    # A name is an event from its latest declaration on: the same name declared again as a
    # field walks the form.
    rc, out = run(checker, {"ui/e.cpp": "EventResults* e = raceEvents().first();\n"
                                        "for (FieldDef* e = form; e; e = e->next) {}\n"
                                        "for (EventResults* e : raceEvents().all()) (void)e->next;"})
    if rc == 0 or "ui/e.cpp:4:" not in out or "ui/e.cpp:3:" in out:
        failures.append(f"names declared again in ui/e.cpp: rc {rc}, {out!r}")
    # A file waiting to move keeps the lines it holds today, each as often as it holds it; a line
    # added or changed is refused.
    waiting = "timing/wcomm.cpp"
    held = "    std::string path = raceFolder + name;"
    for name, text, refused in [
        ("the line it holds", held, False),
        ("the line it holds, elsewhere in the file", "int x;\n" + held, False),
        ("the line it holds twice", held + "\n" + held, True),
        ("a line changed", "    std::string path = raceFolder + name + \".ini\";", True),
        ("a line added", held + "\n    std::string other = raceFolder + \"guntime.ini\";", True),
    ]:
        rc, out = run(checker, {waiting: text})
        if (rc != 0) != refused:
            failures.append(f"{waiting}, {name}: expected {'refused' if refused else 'accepted'}, rc {rc}, {out!r}")
        elif refused and f"{waiting}:{2 + text.count(chr(10))}:" not in out:
            failures.append(f"{waiting}, {name}: the report does not name the new line: {out!r}")
    return report(failures)


if __name__ == "__main__":
    sys.exit(main())
