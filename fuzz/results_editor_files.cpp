// The files the results editor imports, through its own commands on the race's event 5K of 20
// finishers: the first byte's low bits choose the command (numbers, times or both, appended
// or replacing), its next bit whether bibs not in the race are offered to be added, and its
// top bits the answers to the editor's questions about them. The counts of the event must
// stay within what it holds.

#include "fuzz_support.h"

#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/database_state.h"
#include "racedb/editor_line.h"
#include "racedb/results_editor_model.h"
#include "racedb/results_store.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    qvfuzz::Race race;
    if (!race.open()) return 0;
    race.addEvents();
    EventResults* event = race.event("5K");
    if (!event) return 0;
    for (int r = 1; r <= 20; ++r) {
        (void)event->setFin(r);
        (void)event->setTime(360000 + 1000 * r);
    }
    race.write("import.txt", qvfuzz::textOf(data + 1, size - 1));
    const EditorCommand commands[] = {EditorCommand::ImportNumbersAppend, EditorCommand::ImportNumbersReplace,
                                      EditorCommand::ImportTimesAppend,   EditorCommand::ImportTimesReplace,
                                      EditorCommand::ImportBothAppend,    EditorCommand::ImportBothReplace};
    const EditorCommand command = commands[(data[0] & 7) % 6];
    Settings.notFoundAdded = (data[0] & 8) != 0;
    Settings.popupForDuplicates = false;
    const ui::BoxAnswer answers[] = {ui::BoxAnswer::Yes, ui::BoxAnswer::No, ui::BoxAnswer::Cancel, ui::BoxAnswer::Yes};
    for (int i = 0; i < 4; ++i) ui::HeadlessUi::instance().scriptAnswer(answers[(data[0] >> (4 + (i % 2) * 2)) & 3]);
    EditorCallbacks callbacks;
    const std::string path = race.path("import.txt");
    callbacks.chooseFile = [&path](EditorFileKind, bool, const std::string&) { return std::optional<std::string>(path); };
    event->editorMode = kEditBoth;
    {
        ResultsEditorModel editor(*event, 0, callbacks);
        if (!editor.setup()) return 0;
        editor.command(command);
        editor.closing();
    }
    const int capacity = event->getAllocatedMemorySize();
    if (event->getN_bibs() < 0 || event->getN_times() < 0 || event->getN_bibs() > capacity ||
        event->getN_times() > capacity)
        std::abort();
    return 0;
}
