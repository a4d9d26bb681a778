#pragma once
// QVServer's host of the main window: the race is opened here from its form, the menus are the
// main resource's (menus.h), every command is allowed, and besides the commands both programs
// share the Workspace's table gets QVServer's own: opening, closing and copying the race, Esc,
// the race's Online pop-up, and the subsystems' commands that only QVServer has (the online
// services, the server's tables, the chip reads without an event, the race database's set-up).

#include "ui/base/workspace_host.h"

class LocalRaceHost : public WorkspaceHost {
public:
    std::vector<HostMenu> frameMenus() override;
    bool mayRun(int) const override { return true; }
    void addCommands(CommandTable& table, WorkspaceAccess& workspace) override;
    bool raceOpen() const override;
    std::string programTitle() const override { return "Server"; }
    std::string noRaceText() const override { return "Open a *.frm file or previous race from File menu."; }
};

LocalRaceHost& localRaceHost();
