// The chip options of the Tools menu: how chip reads name the runner (bib or chip), where
// they go (the chip-read mode), and the chip-file switches.

#include "core/settings.h"
#include "timing/chip_read_routing.h"
#include "ui/client.h"

void Client::optionChanged() {
    refreshMenuChecks();
    Refresh();
}

void Client::CmChipBibId(wxCommandEvent&) {
    Settings.useAmbBib = true;
    optionChanged();
}

void Client::CmChipChipId(wxCommandEvent&) {
    Settings.useAmbBib = false;
    optionChanged();
}

void Client::CmChipAutoLoad(wxCommandEvent&) {
    Settings.championChipAutoLoad = !Settings.championChipAutoLoad;
    optionChanged();
}

void Client::CmJChipFileLoading(wxCommandEvent&) {
    Settings.jChipFileLoading = !Settings.jChipFileLoading;
    optionChanged();
}

void Client::CmChipToResults(wxCommandEvent&) {
    chipReadMode = CHIP_TO_RESULTS;
    optionChanged();
}

void Client::CmChipInsertAutoSave(wxCommandEvent&) {
    chipReadMode = CHIP_INSERT_AUTO;
    optionChanged();
}

void Client::CmChipInsertManualSave(wxCommandEvent&) {
    chipReadMode = CHIP_INSERT_MANUAL;
    optionChanged();
}

void Client::CmChipToKeyboard(wxCommandEvent&) {
    chipReadMode = CHIP_TO_KEYBOARD;
    optionChanged();
}

void Client::CmChipToKeyboardAndResults(wxCommandEvent&) {
    chipReadMode = CHIP_TO_KEYBOARD_AND_RESULTS;
    optionChanged();
}
