#!/usr/bin/env python3
"""The hook check refuses an interface or a window host installed, or a hook set, outside
src/apps, naming the file and line, and accepts the same in the start-up wiring, the reading
of a hook and the definition of an install function; the seams' installers are refused outside
src/apps but for the one file of QVClient's engine that fills each seam; the tests' switch of
forced writes is refused anywhere in the programs but where it is declared and defined."""
import os
import subprocess
import sys
import tempfile

CASES = [
    # (file, lines, refused); a refused case names its last line
    ("listing/a.cpp", "    listingOutputsSlot().install(&outputs);", True),
    ("ui/b.cpp", "    programPartsSlot().install(nullptr);", True),
    ("listing/gui/c.cpp", "    listingWindowHooks().openAnnouncer = openAnnouncerWindow;", True),
    ("racedb/d.cpp", "    importFinishedHook() = [] {};", True),
    ("racedb/e.cpp", "    EventHooks& hooks = eventHooks();\n    hooks.ask = nullptr;", True),
    ("ui/f.cpp", "    mainLoop().hooks.showRaceFigures = [this] { showRaceFigures(); };", True),
    ("timing/g.cpp", "    importFieldChooser() = chooser;", True),
    ("apps/qvserver/h.cpp", "    listingOutputsSlot().install(&outputs);\n    eventHooks().ask = ask;", False),
    ("listing/i.cpp", "    if (listingOutputs().toEditor(file)) return;", False),
    ("racedb/j.cpp", "    if (eventHooks().ask == nullptr) return;", False),
    ("racedb/k.cpp", "    // importFinishedHook() = nullptr; in a comment", False),
    ("racedb/l.cpp", "    racePartsSlot().install(&parts);", True),
    ("ui/m.cpp", "    ui::installUiHost(&WxUiHost::instance());", True),
    ("timing/n.cpp", "    installDeviceUi(&quiet);", True),
    ("ui/o.cpp", "    installRaceSession(&session);", True),
    ("core/p.cpp", "void installUiHost(UiHost* host) { installed.store(host); }", False),
    ("apps/qvserver/q.cpp", "    raceWindowsSlot().install(&windows);\n    platform::installSoundOutput(&sound);", False),
    ("timing/r.cpp", "    setReadsQueuedWake([] { wakePoll(); });", True),
    ("racedb/s.cpp", "    setJournalCarry(unstoredDeviceReads);", True),
    ("ui/client/t.cpp", "    setDisplayReadFailedHook(nullptr);", True),
    ("listing/u.cpp", "void setDisplayReadFailedHook(std::function<void()> hook) {", False),
    ("racedb/v.h", "void setJournalCarry(std::function<std::vector<std::string>()> carry);", False),
    ("apps/qvclient/w.cpp", "    setReadsQueuedWake([] {});\n    setDisplayReadFailedHook(nullptr);", False),
    # The seams' installers: the wiring, and the client's engine file that fills each over its link.
    ("ui/client/s1.cpp", "    installRecordStore(&records->records());", True),
    ("listing/s2.cpp", "    installRaceFiles(&files);", True),
    ("client/core/remote_race_files.cpp", "    installRaceEvents(nullptr);", True),
    ("client/core/client_backends.cpp", "    installRaceFiles(nullptr);", True),
    ("ui/s3.cpp", "    ui::installWorkspaceHost(this);", True),
    ("timing/s4.cpp", "    if (x) installRaceDatabase(nullptr);", True),
    ("client/core/client_backends.cpp",
     "    installRecordStore(nullptr);\n    installRaceDatabase(db);\n    installRaceEvents(events.get());", False),
    ("client/core/remote_race_files.cpp", "    installRaceFiles(installed.get());", False),
    ("apps/qvclient/s5.cpp", "    installWorkspaceHost(&host);\n    installRaceFiles(nullptr);", False),
    ("racedb/s6.cpp", "void installRecordStore(RecordStore* store) { installedStore = store; }", False),
    ("ui/base/s7.h", "void installWorkspaceHost(WorkspaceHost* host);", False),
    ("ui/s8.cpp", "    if (installedWorkspaceHost() == nullptr) return;", False),
    # The tests' switch of forced writes: nowhere in the programs, the wiring included.
    ("apps/qvserver/f1.cpp", "    platform::forceWritesToDiskForTests(false);", True),
    ("racedb/f2.cpp", '#include "platform/disk_forcing_for_tests.h"', True),
    ("platform/atomic_file.cpp", "void forceWritesToDiskForTests(bool on) { forcing.store(on); }", False),
    ("platform/disk_forcing_for_tests.h", "void forceWritesToDiskForTests(bool on);", False),
    ("racedb/f3.cpp", "    // forceWritesToDiskForTests is for tests", False),
    ("racedb/f4.cpp", "    platform::failDataForcingForTests(true);", True),
    ("timing/f5.cpp", "    const auto n = platform::forcedWritesForTests().data;", True),
]


def main():
    checker = sys.argv[1]
    failures = 0
    for path, text, refused in CASES:
        with tempfile.TemporaryDirectory() as src:
            full = os.path.join(src, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write("// a file\n" + text + "\n")
            run = subprocess.run([sys.executable, checker, src], capture_output=True, text=True)
            if (run.returncode != 0) != refused:
                print(f"{path}: {text!r}: expected {'refused' if refused else 'accepted'}, rc {run.returncode}")
                failures += 1
            elif refused and f"{path}:{1 + text.count(chr(10)) + 1}:" not in run.stdout:
                print(f"{path}: the report does not name the line: {run.stdout!r}")
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
