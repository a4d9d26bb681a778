#pragma once
// The keys that a menu of a frame's bar takes. While a menu dropped from the bar has the keys,
// the toolkit gives each of them to the frame too, from the bar; and the Esc that closes a
// menu dropped from the bar comes to the frame once the menu has closed, from the window that
// had the focus. Such a key is the menu's: no window's own key (the Esc that closes the race,
// the race window's letters) may act on it. UI thread.

#include <memory>
#include <wx/event.h>

class wxFrame;

class MenuBarKeys {
public:
    // Watches the menus of the frame's bar from now on; the frame outlives it.
    explicit MenuBarKeys(wxFrame& frame);
    ~MenuBarKeys();
    MenuBarKeys(const MenuBarKeys&) = delete;
    MenuBarKeys& operator=(const MenuBarKeys&) = delete;

    // True for a key that a menu of the bar took: one sent from the bar, or one during which a
    // menu closed.
    bool tookKey(const wxKeyEvent& event) const;

private:
    void onMenuClose(wxMenuEvent& event);

    wxFrame& frame_;
    // Set while the key event that closed a menu is still being handled (until the next turn
    // of the event loop).
    std::shared_ptr<bool> menuJustClosed_ = std::make_shared<bool>(false);
};
