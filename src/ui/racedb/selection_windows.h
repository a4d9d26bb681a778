#pragma once
// The windows of the choosers: "Select Event" (GetEvent) and dialog 16 for GetField,
// GetHeader and GetPXHeader. The models decide everything (racedb/selection_dialogs.h);
// the windows show their lines and tell them the selected line. A double click (or Enter)
// on a line is OK.

#include "racedb/delimited_import.h"
#include "racedb/selection_dialogs.h"
#include "ui/racedb/model_dialog.h"

#include <optional>
#include <string>

class GetEventWindow : public ModelDialog {
public:
    GetEventWindow(wxWindow* parent, GetEvent& model);
    wxListBox* list() const { return list_; }

private:
    void pull() override;
    GetEvent& model_;
    wxListBox* list_;
};

// Dialog 16 over any of the three column choosers.
class ColumnChoiceWindow : public ModelDialog {
public:
    ColumnChoiceWindow(wxWindow* parent, ColumnChoice& model);
    wxListBox* list() const { return list_; }

private:
    void pull() override;
    ColumnChoice& model_;
    wxListBox* list_;
};

// The event chooser of the client window: the index of the chosen line, -1 for Clear All,
// nullopt when cancelled.
std::optional<int> runGetEvent(wxWindow* parent, bool showClearAll, const std::string& caption = "");

// The field for an imported column that names none (the import's chooser).
ImportFieldChoice chooseImportFieldWithDialog(const std::string& headerText, FieldDef* form);
