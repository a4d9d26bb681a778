// The chip options of the Tools menu: how chip reads name the runner (bib or chip), where
// they go (the chip-read mode), and the chip-file switches.

#include "core/settings.h"
#include "timing/chip_read_routing.h"
#include "ui/workspace.h"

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
