#include "ui/client/workstation.h"

#include "core/race_keys.h"
#include "ui/base/work_window.h"
#include "ui/base/command_ids.h"
#include "ui/base/menus.h"

namespace {

constexpr const char* kConnectHint = "Connect from menu item \"File\"";

}  // namespace

std::string Workstation::noRaceText() const {
    const std::string doing = connectionText();
    return doing.empty() ? kConnectHint : doing;
}

std::vector<std::string> Workstation::raceTexts() const {
    if (!link_) return {};
    std::vector<std::string> lines{"Race " + link_->databaseName() + " on " + link_->serverName(),
                                   "Logged on as " + (link_->logonName().empty() ? std::string("(no name)") : link_->logonName()) +
                                       ", role " + link_->roleName()};
    // The race keys, as far as the role may use them.
    struct Key {
        char key;
        const char* what;
    };
    const Key keys[] = {{'B', "Browse"}, {'E', "Enter/Edit Names"}, {'L', "Listings"}, {'R', "Results"},
                        {'I', "Initialize"}, {'M', "Miscellaneous"}, {'Q', "Close connection"}};
    std::string hint;
    for (const Key& k : keys)
        if (raceKeyFor(k.key, link_->role()) != RaceKey::None)
            hint += (hint.empty() ? "" : "   ") + std::string(1, k.key) + ": " + k.what;
    lines.push_back(hint);
    return lines;
}

void Workstation::showRaceFigures() {
    // A box that a run's exchange showed holds the link: the figures wait for the next second.
    if (workspace_ && link_ && race_.isOpen() && link_->mayExchangeHere()) workspace_->showRaceFigures();
}

wxMenu* Workstation::newInitializeMenu() {
    auto* menu = new wxMenu;
    menu->Append(CM_INIT_RESULTS, "Initialize &Results ...");
    menu->Append(CM_INIT_EXTERNAL_TIMER, "Initialize External &Timers ...");
    menu->Append(CM_INIT_PUSH_BUTTON, "Initialize &Push button ...");
    menu->Append(CM_START_INTERNAL_TIMER, "Start &Internal Timer ...");
    return menu;
}

std::vector<HostMenu> Workstation::frameMenus() {
    auto* file = new wxMenu;
    file->Append(Workstation::CM_CONNECT, "Connect to server...");
    file->Append(Workstation::CM_CLOSE_CONNECTION, "Close connection");
    file->AppendSeparator();
    file->Append(CM_FILE_NEW, "&New File");
    file->Append(CM_FILE_OPEN, "&Open File...");
    file->Append(CM_FILE_SAVE, "&Save File");
    file->Append(CM_FILE_SAVE_AS, "Save File &As...");
    file->Append(CM_FILE_PRINT, "&Print...");
    file->Append(CM_FILE_PAGE_SETUP, "Page Setup...");
    file->AppendSeparator();
    file->Append(wxID_EXIT, "E&xit\tAlt+F4");
    auto* tools = new wxMenu;
    tools->Append(Workstation::CM_PREFERENCES, "&Preferences ...");
    tools->AppendSubMenu(newInitializeMenu(), "&Initialize");
    tools->Append(Workstation::CM_VIEW_MERGE_PROB, "View MergeProb.txt file");
    tools->Append(Workstation::CM_EVENTS_MAPPING, "Events mapping ...");
    tools->Append(Workstation::CM_VIEW_GUNTIME_INI, "View Guntime.ini");
    tools->Append(CM_CONNECTED_DEVICES, "Connected devices ...");
    tools->Append(Workstation::CM_TRUSTED_SERVERS, "Trusted servers ...");
    tools->AppendSubMenu(newChipOptionsMenu(), "&Chip options");
    auto* database = new wxMenu;
    database->Append(CM_ENTER_EDIT_NAMES, "&Enter/Edit Names");
    database->Append(CM_BROWSE_DATABASE, "&Browse database");
    database->Append(CM_RESULTS, "&Results");
    auto* reports = new wxMenu;
    reports->Append(Workstation::CM_REPORTS, "&Reports");
    auto* window = new wxMenu;
    window->Append(CM_WINDOW_CASCADE, "&Cascade");
    window->Append(CM_WINDOW_TILE, "&Tile");
    window->Append(CM_WINDOW_ARRANGE_ICONS, "Arrange &Icons");
    window->Append(CM_CLOSE_CHILDREN, "C&lose All");
    auto* help = new wxMenu;
    help->Append(Workstation::CM_HELP_CONTENTS, "&Contents\tF1");
    help->Append(CM_HELP_ABOUT, "&About...");
    return {{file, "&File", GROUP_FILE},         {tools, "&Tools", GROUP_EDIT},
            {database, "&Database", GROUP_CONTAINER}, {reports, "&Reports", GROUP_OBJECT},
            {window, "&Window", GROUP_WINDOW},   {help, "&Help", GROUP_HELP}};
}
