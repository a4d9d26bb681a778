#!/usr/bin/env python3
"""Checks that the interfaces through which lower layers reach higher ones are installed, and
hooks set, only by the program's start-up wiring (src/apps).

Refused outside src/apps: installing into an interface's place (fooSlot().install(...)) or
one of the program's window hosts (installUiHost, installSoundOutput, installRaceSession,
installDeviceUi),
calling one of the free setters of a std::function the engine calls back (setReadsQueuedWake,
setJournalCarry, setDisplayReadFailedHook),
assigning to a hook accessor or one of its slots (fooHooks() = ..., fooHooks().bar = ...,
fooHook() = ..., fooChooser() = ..., x.hooks.bar = ...), and assigning to a slot through a
reference bound to a hook accessor (FooHooks& h = fooHooks(); h.bar = ...).
The racedb seams' and the workspace host's installers (installRecordStore, installRaceDatabase,
installRaceEvents, installRaceFiles, installWorkspaceHost) are called in src/apps and, for the
race's seams, in the one file of QVClient's engine that fills each over its link.
The tests' switches of the platform's writes (forceWritesToDiskForTests, which leaves them
unforced, with its count of forced writes and its failing data forcing, endAtDiskStepForTests,
which ends the process at one of them, and their header) are named nowhere under src/ (src/apps
included) but where they are declared and defined: the programs always force their files to the
disk and are never ended by them.
Prints file:line for each and exits with 1 when there is one.
"""
import os
import re
import sys

INSTALL = re.compile(r"\b\w+Slot\(\)\s*\.\s*install\s*\(")
# A call, not the declaration or definition (which begin with "void").
INSTALL_HOST = re.compile(r"(?<!void )(?<!\w)(?:\w+::)?install(?:UiHost|SoundOutput|RaceSession|DeviceUi)\s*\(")
# The free setters of a function the engine calls back: a call, not the declaration or definition.
SET_FREE = re.compile(r"(?<!void )(?<!\w)set(?:ReadsQueuedWake|JournalCarry|DisplayReadFailedHook)\s*\(")
# The seams' installers: a call, not the declaration or definition; each with the files besides
# src/apps that may call it.
SEAM_INSTALLERS = {
    "installRecordStore": ("client/core/client_backends.cpp",),
    "installRaceDatabase": ("client/core/client_backends.cpp",),
    "installRaceEvents": ("client/core/client_backends.cpp",),
    "installRaceFiles": ("client/core/remote_race_files.cpp",),
    "installWorkspaceHost": (),
}
INSTALL_SEAM = re.compile(r"(?<!void )(?<!\w)(?:\w+::)?(" + "|".join(SEAM_INSTALLERS) + r")\s*\(")
# The tests' switch of the platform's forced writes: its name or its header; the files that
# declare and define it.
TEST_SWITCH = re.compile(
    r"\b(?:forceWritesToDiskForTests|forcedWritesForTests|failDataForcingForTests|endAtDiskStepForTests)\b"
    r"|platform/disk_forcing_for_tests\.h")
TEST_SWITCH_FILES = ("platform/disk_forcing_for_tests.h", "platform/atomic_file.cpp")
SET_ACCESSOR = re.compile(r"\b\w+(?:Hooks|Hook|Chooser)\(\)\s*(?:\.\s*\w+\s*)?=(?!=)")
SET_MEMBER = re.compile(r"\.\s*hooks\s*\.\s*\w+\s*=(?!=)")
BIND = re.compile(r"\b\w*Hooks\s*&\s*(\w+)\s*=\s*\w+Hooks\(\)")


def code_of(line):
    """The line without a // comment and string literals."""
    line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
    return line.split("//", 1)[0]


def check_test_switch(full, rel):
    """The tests' switch named in a file of the programs."""
    if rel in TEST_SWITCH_FILES:
        return []
    wrong = []
    with open(full, encoding="latin-1") as f:
        for number, raw in enumerate(f, 1):
            line = raw if raw.lstrip().startswith("#include") else code_of(raw)
            if TEST_SWITCH.search(line):
                wrong.append(f"{rel}:{number}: names the tests' switch of forced writes in the programs: {raw.strip()}")
    return wrong


def check_file(full, rel):
    wrong = []
    bound = set()
    with open(full, encoding="latin-1") as f:
        for number, raw in enumerate(f, 1):
            line = code_of(raw)
            m = BIND.search(line)
            if m:
                bound.add(m.group(1))
            what = None
            seam = INSTALL_SEAM.search(line)
            if seam and rel not in SEAM_INSTALLERS[seam.group(1)]:
                places = ", ".join(("src/apps",) + SEAM_INSTALLERS[seam.group(1)])
                wrong.append(f"{rel}:{number}: calls {seam.group(1)}, which only {places} may call: {raw.strip()}")
                continue
            if INSTALL.search(line) or INSTALL_HOST.search(line):
                what = "installs an interface"
            elif SET_ACCESSOR.search(line) or SET_MEMBER.search(line) or SET_FREE.search(line):
                what = "sets a hook"
            else:
                for name in bound:
                    if re.search(r"\b" + re.escape(name) + r"\s*\.\s*\w+\s*=(?!=)", line):
                        what = f"sets a hook through {name}"
                        break
            if what:
                wrong.append(f"{rel}:{number}: {what} outside the start-up wiring (src/apps): {raw.strip()}")
    return wrong


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    wrong = []
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            wrong.extend(check_test_switch(full, rel))
            if rel.startswith("apps/"):
                continue
            wrong.extend(check_file(full, rel))
    for w in wrong:
        print(w)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
