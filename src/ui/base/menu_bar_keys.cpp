/*
 * Tells whether a key belongs to the frame's menu bar by watching menus close and checking where
 * the key came from.
 */
#include "ui/base/menu_bar_keys.h"

#include <wx/frame.h>
#include <wx/menu.h>

MenuBarKeys::MenuBarKeys(wxFrame& frame) : frame_(frame) {
    frame_.Bind(wxEVT_MENU_CLOSE, &MenuBarKeys::onMenuClose, this);
}

MenuBarKeys::~MenuBarKeys() { frame_.Unbind(wxEVT_MENU_CLOSE, &MenuBarKeys::onMenuClose, this); }

void MenuBarKeys::onMenuClose(wxMenuEvent& event) {
    event.Skip();
    *menuJustClosed_ = true;
    // The lambda shares ownership of the flag, so the flag is still there if this object goes
    // before the call runs.
    frame_.CallAfter([closed = menuJustClosed_] { *closed = false; });
}

bool MenuBarKeys::tookKey(const wxKeyEvent& event) const {
    wxMenuBar* bar = frame_.GetMenuBar();
    return *menuJustClosed_ || (bar && event.GetEventObject() == bar);
}
