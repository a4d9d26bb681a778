#pragma once
// The windows of Field Properties (dialog 2, over FieldInfo) and Alt-Keys (dialog 3).

#include "racedb/field_properties.h"
#include "ui/racedb/model_dialog.h"

class RecordEngine;

class FieldInfoWindow : public ModelDialog {
public:
    FieldInfoWindow(wxWindow* parent, FieldInfo& model);
    wxWindow* control(int id) const { return FindWindow(id); }

private:
    void pull() override;
    void push() override;
    FieldInfo& model_;
};

// Alt-Keys: the field's macros, one "<key>: <text>" a line; OK writes them to KEYS.
class AltKeysModel : public DialogModel {
public:
    AltKeysModel(RecordEngine& database, FieldDef& field);
    std::string text;
    void CmOk();
    static const Table& table();
    const Table& responseTable() const override { return table(); }

private:
    RecordEngine& database_;
    FieldDef& field_;
};

class AltKeysWindow : public ModelDialog {
public:
    AltKeysWindow(wxWindow* parent, AltKeysModel& model);
    wxTextCtrl* edit() const { return edit_; }

private:
    void pull() override;
    AltKeysModel& model_;
    wxTextCtrl* edit_;
};

// Field Properties on a field: designer mode (the form is saved later) or live mode on the open
// race's database. True for OK.
bool runFieldInfo(wxWindow* parent, FieldDef& field, bool designMode, RecordEngine* database);
// Alt-Keys of a field of the open race.
void runAltKeys(wxWindow* parent, RecordEngine& database, FieldDef& field);
