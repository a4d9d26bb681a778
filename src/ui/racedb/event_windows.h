#pragma once
// The windows of the event dialogs: "Edit Events" (the list, dialog 22) and "Edit Event"
// (one event, dialog 25) over their models (racedb/events_editor.h).

#include "racedb/events_editor.h"
#include "ui/racedb/model_dialog.h"

class EventDialogWindow : public ModelDialog {
public:
    EventDialogWindow(wxWindow* parent, EventDialog& model);
    wxWindow* control(int id) const { return FindWindow(id); }

private:
    void pull() override;
    EventDialog& model_;
};

class EventsTableWindow : public ModelDialog {
public:
    EventsTableWindow(wxWindow* parent, EventsTableDialog& model);
    wxListBox* list() const { return list_; }

private:
    void pull() override;
    void push() override;
    EventsTableDialog& model_;
    wxListBox* list_;
};

// Edit list of Events: the list dialog over the race's events, its Edit Event dialogs as windows.
// True when it ended with OK.
bool runEventsTable(wxWindow* parent);
