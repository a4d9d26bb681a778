#pragma once
// The workstation's race window: it exists while the server's race is open, shows nothing
// and turns the race keys into commands of the main window. The keys that open a work window
// follow the role (client/core/race_keys.h); Q closes the connection after 100 ms.

#include "core/protocol/role_record.h"

#include <functional>
#include <wx/wx.h>

class ClientRaceWindow : public wxWindow {
public:
    // closeSoon: starts the main window's 100 ms close timer.
    ClientRaceWindow(wxWindow* parent, protocol::RoleRecord role, std::function<void()> closeSoon);
    ~ClientRaceWindow() override;

    // A key typed while no work window is active; true when it was a race key.
    bool keyCommand(int key);

private:
    void toFrame(int id);

    protocol::RoleRecord role_;
    std::function<void()> closeSoon_;
};
