// The chip options of the Tools menu: how chip reads name the runner (bib or chip), where
// they go (the chip-read mode), the chip-file switches, and the reads whose location has no
// event yet.

#include "core/message_boxes.h"
#include "core/settings.h"
#include "racedb/event_definitions.h"
#include "timing/chip_read_routing.h"
#include "timing/waiting_reads.h"
#include "ui/base/wx_ui_host.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/timing/chip_commands.h"

#include <wx/choicdlg.h>

// Repaints after an option command: check marks and the status screen.
static void optionChanged(CommandSite& ws) {
    ws.refreshMenuChecks();
    ws.window()->Refresh();
}

static void cmChipBibId(CommandSite& ws) {
    Settings.useAmbBib = true;
    optionChanged(ws);
}

static void cmChipChipId(CommandSite& ws) {
    Settings.useAmbBib = false;
    optionChanged(ws);
}

static void cmChipAutoLoad(CommandSite& ws) {
    Settings.championChipAutoLoad = !Settings.championChipAutoLoad;
    optionChanged(ws);
}

static void cmJChipFileLoading(CommandSite& ws) {
    Settings.jChipFileLoading = !Settings.jChipFileLoading;
    optionChanged(ws);
}

static void cmChipToResults(CommandSite& ws) {
    chipReadMode = CHIP_TO_RESULTS;
    optionChanged(ws);
}

static void cmChipInsertAutoSave(CommandSite& ws) {
    chipReadMode = CHIP_INSERT_AUTO;
    optionChanged(ws);
}

static void cmChipInsertManualSave(CommandSite& ws) {
    chipReadMode = CHIP_INSERT_MANUAL;
    optionChanged(ws);
}

static void cmChipToKeyboard(CommandSite& ws) {
    chipReadMode = CHIP_TO_KEYBOARD;
    optionChanged(ws);
}

static void cmChipToKeyboardAndResults(CommandSite& ws) {
    chipReadMode = CHIP_TO_KEYBOARD_AND_RESULTS;
    optionChanged(ws);
}

// Lists the locations whose reads wait for their event or were ignored. A waiting one puts its
// event chooser up again; an ignored one takes its reads back (they then wait for the chooser).
static void cmReadsWithoutEvent(CommandSite& ws) {
    const std::vector<ReadsOfLocation> locations = readsWithoutEvent();
    if (locations.empty()) {
        infoBox("No read waits for an event, and no location's reads are ignored.");
        return;
    }
    std::vector<wxString> lines;
    for (const ReadsOfLocation& l : locations) {
        std::string line = l.location + ": ";
        if (l.waiting == 1) line += "1 read waits for its event";
        else if (l.waiting) line += std::to_string(l.waiting) + " reads wait for their event";
        if (l.waiting && l.ignored) line += "; ";
        if (l.ignored == 1) line += "1 read ignored (take it back)";
        else if (l.ignored) line += std::to_string(l.ignored) + " reads ignored (take them back)";
        if (!l.waiting && !l.ignored) line += "its device waits for the event";
        lines.push_back(WxUiHost::toWx(line));
    }
    wxArrayString choices;
    for (const wxString& t : lines) choices.Add(t);
    wxSingleChoiceDialog dialog(ws.window(), "Choose a location", "Reads without an event", choices);
    if (dialog.ShowModal() != wxID_OK || dialog.GetSelection() < 0) return;
    const ReadsOfLocation& chosen = locations[static_cast<size_t>(dialog.GetSelection())];
    if (chosen.ignored) (void)takeBackIgnoredReads(chosen.location);
    else (void)askAgainAboutLocation(chosen.location);
}

void addChipOptions(CommandTable& table) {
    table.addOption(CM_CHIP_BIB_ID, cmChipBibId, [] { return Settings.useAmbBib; });
    table.addOption(CM_CHIP_CHIP_ID, cmChipChipId, [] { return !Settings.useAmbBib; });
    table.addOption(CM_CHIP_AUTO_LOAD, cmChipAutoLoad, [] { return Settings.championChipAutoLoad; });
    table.addOption(CM_CHIP_TO_RESULTS, cmChipToResults, [] { return chipReadMode == CHIP_TO_RESULTS; });
    table.addOption(CM_CHIP_INSERT_AUTO_SAVE, cmChipInsertAutoSave, [] { return chipReadMode == CHIP_INSERT_AUTO; });
    table.addOption(CM_CHIP_INSERT_MANUAL_SAVE, cmChipInsertManualSave,
                    [] { return chipReadMode == CHIP_INSERT_MANUAL; });
    table.addOption(CM_CHIP_TO_KEYBOARD, cmChipToKeyboard, [] { return chipReadMode == CHIP_TO_KEYBOARD; });
    table.addOption(CM_CHIP_TO_KEYBOARD_AND_RESULTS, cmChipToKeyboardAndResults,
                    [] { return chipReadMode == CHIP_TO_KEYBOARD_AND_RESULTS; });
}

void addChipCommands(CommandTable& table) {
    table.add(CM_JCHIP_FILE_LOADING, cmJChipFileLoading);
    table.add(CM_READS_WITHOUT_EVENT, cmReadsWithoutEvent, whileRaceOpen);
}
