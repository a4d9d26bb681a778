#pragma once
// RaceWindows: what the race's data asks of the windows: the main window's caption, the
// data-entry window, the keyboard focus over a form's fields, instant prints of the entrant
// on the screen, the field of an imported column and the questions about timing locations.
// The program's start-up wiring installs the implementation; each default does what the
// program does without windows: nothing is shown, focused, printed or asked.

#include "core/installed.h"
#include "core/ui_host.h"
#include "racedb/delimited_import.h"

#include <memory>
#include <string>

struct FieldDef;

// Where the keyboard focus is, as the window side reports it.
enum class FocusState { NoWindow, Elsewhere, OnField };

class RaceWindows {
public:
    virtual ~RaceWindows() = default;

    // The main frame's caption, set from the race name and date of the rules (any thread).
    virtual void setCaption(const std::string& /*caption*/) {}
    // Opens the data-entry window on a record (after a failed update of it).
    virtual void openEntry(int /*record*/) {}

    // Gives the field's edit control the keyboard focus.
    virtual void focusField(FieldDef& /*field*/) {}
    // Where the focus is; for OnField, the field whose edit control has it.
    virtual FocusState focusedField(FieldDef* /*form*/, FieldDef*& /*field*/) { return FocusState::NoWindow; }

    // Instant print of the entrant on the data-entry screen with the template.
    virtual void instantPrint(const std::string& /*templateName*/, int /*place*/, int /*record*/) {}

    // The field for a header text of an imported file that names no field of the form (the
    // window side shows its field list); by default the column is ignored.
    virtual ImportFieldChoice chooseImportField(const std::string& /*headerText*/, FieldDef* /*form*/) {
        return {};
    }

    // Puts a question about a timing location to the user without waiting (the event
    // chooser, then whether to use the first event); the answer comes into the slot later.
    // False when no question can be asked.
    [[nodiscard]] virtual bool askAboutLocation(const ui::Question& /*question*/,
                                                std::shared_ptr<ui::AnswerSlot> /*slot*/) {
        return false;
    }
};

Installed<RaceWindows>& raceWindowsSlot();
inline RaceWindows& raceWindows() { return raceWindowsSlot().get(); }
