#!/usr/bin/env python3
"""Checks that only the race database (src/racedb/) names the process-wide state of the open race
and its local roads.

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
- globalLock   the database lock: the local implementations of the seams take it inside.
The local roads (each allowed where the text says besides src/racedb/):
- writeRecord, writeRecords  the local record write; every other writer goes through
               recordStore() (write, writeMany, patch). The multi-user server's handlers (src/server/)
               store its clients' records in the race it serves.
- .WriteRec(, .WriteField(  the record engine's writes, a call through an engine (-> or .):
               allowed where writeRecord is; above the race database a record or a field is
               written through recordStore(). The protocol word "WriteRec" is no call.
- raceFolder + name  a race file's path built by hand: on a workstation the race folder is the
               work folder, whose copies go once read, so a file goes through raceFiles()
               (openForReading, pathForWriting and save). Allowed besides src/racedb/ in core/
               (it keeps the folder), the server and its windows (server/, ui/server/: they serve
               the race folder itself), client/ (it keeps the work folder) and apps/. The files of
               LEFT_TO_MOVE still resolve names of the listing language and of device rows by hand,
               each in the lines it holds today: no other file may join them, and no other line.
- LocalEventResults, localEvent, PlaceList, racedb/results_store.h, racedb/place_list.h  the
               race database's own event, its list of places and their headers: everything else
               reaches an event through the EventResults interface (racedb/event_results.h).
               Allowed besides src/racedb/ only in the files of BUILT_ON_LOCAL_EVENT, the
               workstation's event, which keeps its definition there.
- `->next()`, `->setNext()` of an event  the race database's list link: the events are walked
               through raceEvents() (all(), after(), following()). Refused outside src/racedb/ on a name
               last declared as an event (EventResults, LocalEventResults, RemoteEvent, or auto
               from raceEvents()), on pre_event and on an event raceEvents() returns.
Accessors that are already seams (resultsDatabase(), raceSession(), the race paths) and the
race's rules, entry index and settings are not listed: they are read through their own
interfaces or are not the open race's data.

Prints file:line for each mention outside the places allowed and exits with 1 when there is one.
"""
import os
import re
import sys

from source_files import source_files

# Each name with the folders of src/ that may name it.
ALLOWED = {
    "dbState": ("racedb/",),
    "eventList": ("racedb/",),
    "readJournal": ("racedb/",),
    "globalLock": ("racedb/",),
    "writeRecord": ("racedb/", "server/"),
    "writeRecords": ("racedb/", "server/"),
}
NAMES = re.compile(r"\b(" + "|".join(ALLOWED) + r")\b")
# The record engine's writes, called through an engine; allowed where writeRecord is.
ENGINE_WRITE = re.compile(r"(?:\.|->)\s*(WriteRec|WriteField)\s*\(")

# A path built from the race folder by hand, and where it may be.
ROAD = re.compile(r"\braceFolder\s*\+|\+\s*raceFolder\b")
ROAD_ALLOWED = ("racedb/", "core/", "server/", "ui/server/", "client/", "apps/")
# Files that still resolve names of the listing language and of device rows by hand, each with
# the lines it holds today (compared without their indent): a line changed or added fails.
LEFT_TO_MOVE = {
    "listing/header_interpreter.cpp": (
        "if (!text.empty() && text[0] == '~') return raceFolder + text.substr(1);",
    ),
    "listing/listing_editing.cpp": (
        'return isAbsolute(name) ? name : raceFolder + name;',
    ),
    "listing/listing_files.cpp": (
        "if (value.size() > 1 && value[0] == '~') value = raceFolder + value.substr(1);",
        'path = raceFolder + name;',
        'std::remove((raceFolder + "MergeProb.txt").c_str());',
        'std::string path = raceFolder + fileName;',
    ),
    "listing/listing_item.cpp": (
        'std::filesystem::rename(raceFolder + fileName_, raceFolder + newName, error);',
    ),
    "listing/listing_loader.cpp": (
        'path = raceFolder + *variant;',
        'std::string target = isAbsolutePath(includeText) ? includeText : raceFolder + includeText;',
    ),
    "listing/listing_window_model.cpp": (
        'if (!std::filesystem::remove(raceFolder + item->getFileName(), error)) return false;',
        'lists.push_back(raceFolder + "Roles/" + role + ".ini");',
        'lists.push_back(raceFolder + role + ".ini");',
    ),
    "listing/number_lists.cpp": (
        'path = raceFolder + path;',
    ),
    "listing/run_listing_file.cpp": (
        'logWrite(3, kMethod, __LINE__, "Race path \'" + raceFolder + "\' destination \'" + prtCtl_->destination + "\'");',
        'LineListPtr lines = loadListing(raceFolder + listingFileName_, nothingToRun);',
    ),
    "listing/statements_age.cpp": (
        'std::string path = raceFolder + in.text();',
    ),
    "listing/statements_online.cpp": (
        'std::string path = raceFolder + in.def.resultsCategory + ".GRU";',
        'in.prt.attachmentPath = raceFolder + text.substr(1);',
    ),
    "timing/chip_formats.cpp": (
        'mappingPath = raceFolder + "events_mapping.ini";',
        'if (FILE* file = std::fopen((raceFolder + "guntime.ini").c_str(), "a")) {',
    ),
    "timing/chip_read_processing.cpp": (
        'std::string openRaceKey() { return raceFolder.empty() ? std::string() : raceFolder + "|" + raceName; }',
    ),
    "timing/protocols/mylaps_protocol.cpp": (
        'std::string path = raceFolder + "guntime.ini";',
    ),
    "timing/wcomm.cpp": (
        'std::string path = raceFolder + name;',
    ),
}


# The race database's own event, and the files that must build on it.
CONCRETE = re.compile(r"\b(LocalEventResults|localEvent|PlaceList)\b|racedb/(results_store|place_list)\.h")
BUILT_ON_LOCAL_EVENT = {
    "client/core/remote_event.h",
    "client/core/remote_event.cpp",
}

# Walks of the events' list link. A name is an event from its latest declaration on.
EVENT_TYPES = ("EventResults", "LocalEventResults", "RemoteEvent")
DECLARATION = re.compile(r"\b([A-Z]\w*|auto)\s*(?:const\s*)?[*&]+\s*(?:const\s+)?(\w+)\s*(?=[=;,):{]|$)")
NEXT_OF_NAME = re.compile(r"\b(\w+)\s*(?:->|\.)\s*(?:next|setNext)\b")
NEXT_OF_CALL = re.compile(r"(?:raceEvents\(\)\s*\.\s*\w+\([^()]*\)|\bpre_event)\s*->\s*(?:next|setNext)\b")


def event_walks(full):
    events = {}
    with open(full, encoding="latin-1") as f:
        for number, line in enumerate(f, 1):
            for m in DECLARATION.finditer(line):
                type_name, name = m.group(1), m.group(2)
                rest = line[m.end():]
                events[name] = type_name in EVENT_TYPES or (type_name == "auto" and "raceEvents()" in rest)
            if NEXT_OF_CALL.search(line) or any(events.get(m.group(1)) for m in NEXT_OF_NAME.finditer(line)):
                yield number


def concrete(full):
    with open(full, encoding="latin-1") as f:
        for number, line in enumerate(f, 1):
            m = CONCRETE.search(line)
            if m:
                yield number, m.group(0)


def mentions(full):
    with open(full, encoding="latin-1") as f:
        for number, line in enumerate(f, 1):
            for m in NAMES.finditer(line):
                yield number, m.group(1)


def engine_writes(full):
    with open(full, encoding="latin-1") as f:
        for number, line in enumerate(f, 1):
            for m in ENGINE_WRITE.finditer(line):
                yield number, m.group(1)


def roads(full, frozen=()):
    """The lines that build a path by hand, but for the frozen ones (each as often as it is listed)."""
    left = list(frozen)
    with open(full, encoding="latin-1") as f:
        for number, line in enumerate(f, 1):
            if ROAD.search(line):
                if line.strip() in left:
                    left.remove(line.strip())
                    continue
                yield number


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    wrong = []
    for full, rel in source_files(src):
        for number, global_name in mentions(full):
            places = ALLOWED[global_name]
            if rel.startswith(places):
                continue
            wrong.append(f"{rel}:{number}: names {global_name}, which only "
                         f"{', '.join('src/' + p for p in places)} may use; reach the race through its seams")
        for number, call in engine_writes(full):
            places = ALLOWED["writeRecord"]
            if rel.startswith(places):
                continue
            wrong.append(f"{rel}:{number}: calls the record engine's {call}, which only "
                         f"{', '.join('src/' + p for p in places)} may use; write through recordStore()")
        if not rel.startswith(ROAD_ALLOWED):
            for number in roads(full, LEFT_TO_MOVE.get(rel, ())):
                wrong.append(f"{rel}:{number}: builds a race file's path from raceFolder by hand; "
                             "reach the file through raceFiles()")
        if not rel.startswith("racedb/"):
            if rel not in BUILT_ON_LOCAL_EVENT:
                for number, name in concrete(full):
                    wrong.append(f"{rel}:{number}: names {name}, the race database's own event; "
                                 "reach the event through EventResults (racedb/event_results.h)")
            for number in event_walks(full):
                wrong.append(f"{rel}:{number}: walks an event's list link; walk the events through "
                             "raceEvents() (all(), after(), following())")
    for w in wrong:
        print(w)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
