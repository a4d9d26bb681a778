#pragma once
// The workstation's host of the main window (ui/base/workspace_host.h): its own menus (File
// with the connection, Tools, Database, Reports, Window, Help), its commands (the main window's
// table: the connect cycle, the server's files, the race's work windows), whether the server's
// race is open here, and the status screen's "Client" with what the connection is doing.

#include "ui/base/workspace_host.h"

#include <string>

class ClientMainFrame;

class ClientWorkspaceHost : public WorkspaceHost {
public:
    // The window whose table has the workstation's commands, and which knows the connection.
    explicit ClientWorkspaceHost(ClientMainFrame& frame) : frame_(frame) {}

    std::vector<HostMenu> frameMenus() override;
    // The role's rights grey the items through the workstation's own enablers.
    bool mayRun(int) const override { return true; }
    wxEvtHandler* commands() override;
    bool handlesCommand(int command) const override;
    bool raceOpen() const override;
    std::string programTitle() const override { return "Client"; }
    std::string noRaceText() const override;

    // The "&Initialize" menu of Tools and of the race's Initialize pop-up, new.
    static wxMenu* newInitializeMenu();
    // Tools > "&Chip options", new (client_chip_commands.cpp).
    static wxMenu* newChipOptionsMenu();

private:
    ClientMainFrame& frame_;
};
