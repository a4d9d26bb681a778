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

# TEMPORARY: files still being moved onto the seams. Each may still name the globals until its
# conversion lands; then it leaves this list, which ends empty. Only files of src/listing,
# src/timing and src/apps/qvserver/listing_printing.cpp may stand here.
PENDING = {
    "apps/qvserver/listing_printing.cpp",
    "listing/age_grading.cpp",
    "listing/announcer_blocks.cpp",
    "listing/announcer_model.cpp",
    "listing/closing_modes.cpp",
    "listing/column_times.cpp",
    "listing/column_values.cpp",
    "listing/division_places.cpp",
    "listing/event_to_database.cpp",
    "listing/gui/display_windows.cpp",
    "listing/gui/listing_window.cpp",
    "listing/laps_to_rounds.cpp",
    "listing/listing_files.cpp",
    "listing/listing_import.cpp",
    "listing/listing_run.cpp",
    "listing/listing_runner.cpp",
    "listing/listing_selection.cpp",
    "listing/live_board_model.cpp",
    "listing/merge_events.cpp",
    "listing/number_lists.cpp",
    "listing/record_output.cpp",
    "listing/relay_teams.cpp",
    "listing/run_listing_file.cpp",
    "listing/scheduled_listings.cpp",
    "listing/statements_age.cpp",
    "listing/team_field_scoring.cpp",
    "listing/team_places.cpp",
    "listing/team_selection.cpp",
    "timing/bib_time_reads.cpp",
    "timing/chip_formats.cpp",
    "timing/chip_read_processing.cpp",
    "timing/device_startup.cpp",
    "timing/location_events.cpp",
    "timing/race_events.cpp",
    "timing/results_editor_device_link.cpp",
    "timing/runner_keys.cpp",
    "timing/serial_journal.cpp",
}
PENDING_MAY_HOLD = ("listing/", "timing/", "apps/qvserver/listing_printing.cpp")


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
    wrong = [f"PENDING holds {p}, which may not wait" for p in sorted(PENDING)
             if not p.startswith(PENDING_MAY_HOLD)]
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_ENDINGS):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            if inside_race_database(rel) or rel in PENDING:
                continue
            for number, global_name in mentions(full):
                wrong.append(f"{rel}:{number}: names {global_name}, which only src/racedb/ may use; "
                             "reach the race through its seams")
    for w in wrong:
        print(w)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
