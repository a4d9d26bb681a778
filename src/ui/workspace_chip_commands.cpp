// The chip options of the Tools menu: how chip reads name the runner (bib or chip), where
// they go (the chip-read mode), the chip-file switches, and the reads whose location has no
// event yet.

#include "core/message_boxes.h"
#include "core/settings.h"
#include "racedb/event_definitions.h"
#include "timing/chip_read_routing.h"
#include "timing/waiting_reads.h"
#include "ui/workspace.h"
#include "ui/base/wx_ui_host.h"

#include <wx/choicdlg.h>

void Workspace::optionChanged() {
    refreshMenuChecks();
    Refresh();
}

void Workspace::CmChipBibId(wxCommandEvent&) {
    Settings.useAmbBib = true;
    optionChanged();
}

void Workspace::CmChipChipId(wxCommandEvent&) {
    Settings.useAmbBib = false;
    optionChanged();
}

void Workspace::CmChipAutoLoad(wxCommandEvent&) {
    Settings.championChipAutoLoad = !Settings.championChipAutoLoad;
    optionChanged();
}

void Workspace::CmJChipFileLoading(wxCommandEvent&) {
    Settings.jChipFileLoading = !Settings.jChipFileLoading;
    optionChanged();
}

void Workspace::CmChipToResults(wxCommandEvent&) {
    chipReadMode = CHIP_TO_RESULTS;
    optionChanged();
}

void Workspace::CmChipInsertAutoSave(wxCommandEvent&) {
    chipReadMode = CHIP_INSERT_AUTO;
    optionChanged();
}

void Workspace::CmChipInsertManualSave(wxCommandEvent&) {
    chipReadMode = CHIP_INSERT_MANUAL;
    optionChanged();
}

void Workspace::CmChipToKeyboard(wxCommandEvent&) {
    chipReadMode = CHIP_TO_KEYBOARD;
    optionChanged();
}

void Workspace::CmChipToKeyboardAndResults(wxCommandEvent&) {
    chipReadMode = CHIP_TO_KEYBOARD_AND_RESULTS;
    optionChanged();
}

// Lists the locations whose reads wait for their event or were ignored. A waiting one puts its
// event chooser up again; an ignored one takes its reads back (they then wait for the chooser).
void Workspace::CmReadsWithoutEvent(wxCommandEvent&) {
    const std::vector<ReadsOfLocation> locations = readsWithoutEvent();
    if (locations.empty()) {
        infoBox("No read waits for an event, and no location's reads are ignored.");
        return;
    }
    auto reads = [](int n) { return std::to_string(n) + (n == 1 ? " read" : " reads"); };
    std::vector<wxString> lines;
    for (const ReadsOfLocation& l : locations) {
        std::string line = l.location + ": ";
        if (l.waiting) line += reads(l.waiting) + " wait for their event";
        if (l.waiting && l.ignored) line += "; ";
        if (l.ignored) line += reads(l.ignored) + " ignored (take them back)";
        if (!l.waiting && !l.ignored) line += "its device waits for the event";
        lines.push_back(WxUiHost::toWx(line));
    }
    wxArrayString choices;
    for (const wxString& t : lines) choices.Add(t);
    wxSingleChoiceDialog dialog(this, "Choose a location", "Reads without an event", choices);
    if (dialog.ShowModal() != wxID_OK || dialog.GetSelection() < 0) return;
    const ReadsOfLocation& chosen = locations[static_cast<size_t>(dialog.GetSelection())];
    if (chosen.ignored) (void)takeBackIgnoredReads(chosen.location);
    else (void)askAgainAboutLocation(chosen.location);
}
