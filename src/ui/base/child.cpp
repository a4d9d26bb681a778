#include "ui/base/child.h"

#include "core/debug_log.h"
#include "ui/base/passed_keys.h"
#include "ui/base/wx_ui_host.h"

wxDEFINE_EVENT(EVT_WORK_WINDOW_MADE, wxCommandEvent);

Child::Child(wxMDIParentFrame* parent, const wxString& caption)
    : wxMDIChildFrame(parent, wxID_ANY, caption), caption_(WxUiHost::fromWx(caption)) {
    DebugLog("Open Child: %s", caption_.c_str());
    Bind(wxEVT_CLOSE_WINDOW, &Child::onClose, this);
    Bind(wxEVT_ACTIVATE, &Child::onActivate, this);
    Bind(wxEVT_SET_FOCUS, &Child::onFocus, this);
    Bind(wxEVT_CHILD_FOCUS, &Child::onChildFocus, this);
    Bind(wxEVT_CHAR_HOOK, &Child::onCharHook, this);
    Bind(wxEVT_CHAR, &Child::onChar, this);
    if (auto* owner = dynamic_cast<ChildOwner*>(parent)) owner->childMade(this);
    wxCommandEvent made(EVT_WORK_WINDOW_MADE);
    made.SetEventObject(this);
    if (parent) parent->ProcessWindowEvent(made);
}

Child::~Child() {
    DebugLog("Close Child: %s", caption_.c_str());
    DebugLog("Closed");
    if (auto* owner = dynamic_cast<ChildOwner*>(GetMDIParent())) owner->childGone(this);
}

void Child::setWorkWindow(wxWindow* window, WorkWindow* work) {
    if (!window) {
        // An empty text editor.
        window =
            new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxHSCROLL);
        work = nullptr;
    }
    window_ = window;
    work_ = work;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(window, 1, wxEXPAND);
    SetSizer(sizer);
    Layout();
}

bool Child::CanClose() { return !work_ || work_->CanClose(); }

bool Child::handlesCommand(int id) const {
    return (work_ && work_->handlesCommand(id)) || eventTableHasCommand(GetEventTable(), id);
}

bool Child::TryBefore(wxEvent& event) {
    // Menu and tool-bar commands reach the work window first.
    if (window_ && (event.GetEventType() == wxEVT_MENU || event.GetEventType() == wxEVT_UPDATE_UI)) {
        auto* from = static_cast<wxWindow*>(event.GetPropagatedFrom());
        if ((!from || !from->IsDescendant(window_)) && window_->ProcessWindowEventLocally(event)) return true;
    }
    return wxMDIChildFrame::TryBefore(event);
}

void Child::onClose(wxCloseEvent& event) {
    if (event.CanVeto() && !CanClose()) {
        event.Veto();
        return;
    }
    Destroy();
}

void Child::onActivate(wxActivateEvent& event) {
    // The frame counts the child as active only once the activation is through.
    if (auto* owner = dynamic_cast<ChildOwner*>(GetMDIParent()))
        GetMDIParent()->CallAfter([owner] { owner->refreshMenuBar(); });
    event.Skip();
}

void Child::onChildFocus(wxChildFocusEvent& event) {
    if (wxWindow* focused = wxWindow::FindFocus(); focused && focused != this && IsDescendant(focused)) {
        lastFocus_ = focused;
        handedOn_ = false;
    }
    event.Skip();
}

void Child::onFocus(wxFocusEvent& event) {
    event.Skip();
    // Once the focus change is through, and only while the frame still holds the focus.
    // Once only until a control of the work window has taken it: a work window that takes
    // no focus leaves it here.
    CallAfter([this] {
        if (wxWindow::FindFocus() != this || handedOn_) return;
        handedOn_ = true;
        focusWorkWindow();
    });
}

void Child::onCharHook(wxKeyEvent& event) {
    // A key while the frame itself holds the focus, before it was handed on: the work window
    // takes the focus now, and the key.
    if (event.GetEventObject() == this && wxWindow::FindFocus() == this) {
        focusWorkWindow();
        wxWindow* focused = wxWindow::FindFocus();
        if (focused && focused != this && IsDescendant(focused) && passHookOn(event, *focused)) return;
    }
    event.Skip();
}

void Child::onChar(wxKeyEvent& event) {
    // The character of a key that came to the frame itself (onCharHook passed the focus on).
    wxWindow* focused = wxWindow::FindFocus();
    if (focused && focused != this && IsDescendant(focused)) passCharOn(event, *focused);
    else event.Skip();
}

void Child::focusWorkWindow() {
    if (lastFocus_ && lastFocus_->IsShownOnScreen() && lastFocus_->IsEnabled()) lastFocus_->SetFocus();
    else if (window_) window_->SetFocus();
}
