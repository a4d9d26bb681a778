#include "ui/base/passed_keys.h"

#include <wx/textctrl.h>
#include <wx/window.h>

bool passHookOn(const wxKeyEvent& hook, wxWindow& to) {
    wxKeyEvent again(hook);
    again.SetEventObject(&to);
    again.SetId(to.GetId());
    again.ResumePropagation(wxEVENT_PROPAGATE_MAX);
    return to.GetEventHandler()->ProcessEvent(again);
}

void passCharOn(const wxKeyEvent& key, wxWindow& to) {
    if (auto* text = dynamic_cast<wxTextCtrl*>(&to)) {
        text->EmulateKeyPress(key);
        return;
    }
    wxKeyEvent again(key);
    again.SetEventObject(&to);
    again.SetId(to.GetId());
    to.GetEventHandler()->ProcessEvent(again);
}
