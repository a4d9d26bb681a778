#pragma once
// What the race's data asks of QVClient's windows: the keyboard focus over the form's fields
// (ScreenFieldFocus, as on QVServer: a refused check puts the cursor in its field), the
// devices' location question (asked without holding anything up, as DeviceRaceWindows asks
// it) and the instant print of the entrant on the data-entry screen (Ctrl+A, Ctrl+B, Paste).
// The template comes from the server, the text is made here from the server's record and
// printed (or put on the clipboard) on this workstation; no mail goes out from a workstation.
// The rest keeps RaceWindows' defaults.

#include "ui/racedb/screen_controls.h"

#include <memory>
#include <string>

class ClientRaceWindows : public ScreenFieldFocus {
public:
    void instantPrint(const std::string& templateName, int place, int record) override;
    bool askAboutLocation(const ui::Question& question, std::shared_ptr<ui::AnswerSlot> slot) override;
};

// Fetches the template into the race's work folder and runs it for the record; false (and
// nothing printed) when the name is refused, the template cannot be fetched or did not run.
bool clientInstantPrint(const std::string& templateName, int place, int record);
