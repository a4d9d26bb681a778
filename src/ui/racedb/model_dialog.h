#pragma once
// ModelDialog: a modal wx dialog over a dialog model (core/response_table.h). The model's
// response table is bound here, in one place: the button, check box, radio button and menu
// events of each id of the table run the model's handler; the dialog copies its controls
// into the model before the handler (pull) and shows the model again after it (push), and
// ends with the model's result once the model has ended. Esc and the title bar's close
// button run Cancel (2); Enter presses the default button.

#include "core/response_table.h"

#include <wx/wx.h>

class ModelDialog : public wxDialog {
public:
    ModelDialog(wxWindow* parent, const wxString& title, DialogModel& model);

    // Runs the command as the control of that id does.
    void command(int id);
    DialogModel& model() { return model_; }

protected:
    // The controls into the model, and the model into the controls.
    virtual void pull() {}
    virtual void push() {}
    // Binds every id of the model's table; the derived class calls it once its controls exist.
    void bindTable();
    // A double click in the list box runs the command (a list box's notification).
    void bindDoubleClick(int listId, int commandId);
    // A button of the dialog with the id and text.
    wxButton* button(int id, const wxString& text);

private:
    void onClose(wxCloseEvent& event);

    DialogModel& model_;
};

// The wx text of engine text and back (Windows-1252).
wxString wxText(const std::string& text);
std::string engineText(const wxString& text);
