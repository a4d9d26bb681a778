#include "ui/client/workstation.h"

#include "ui/base/master_window.h"
#include "ui/base/work_window.h"
#include "ui/base/command_ids.h"
#include "ui/base/menus.h"
#include "ui/client/command_rights.h"

namespace {

constexpr const char* kConnectHint = "Connect from menu item \"File\"";

}  // namespace

std::string Workstation::noRaceText() const {
    const std::string doing = connection_.text();
    return doing.empty() ? kConnectHint : doing;
}

std::vector<std::string> Workstation::raceTexts() const {
    if (!link()) return {};
    // The race keys whose commands the role has the rights for.
    struct Key {
        char key;
        const char* what;
    };
    const Key keys[] = {{'B', "Browse"}, {'E', "Enter/Edit Names"}, {'L', "Listings"}, {'R', "Results"},
                        {'I', "Initialize"}, {'M', "Miscellaneous"}, {'Q', "Close connection"}};
    std::string hint;
    for (const Key& k : keys)
        if (const CommandRight* right = commandRight(raceKeyCommand(k.key)); !right || right->held(link()->role()))
            hint += (hint.empty() ? "" : "   ") + std::string(1, k.key) + ": " + k.what;
    return {"Race " + link()->databaseName() + " on " + link()->serverName(),
            "Logged on as " + connection_.logonShown() + ", role " + link()->roleName(),
            hint};
}

void Workstation::showRaceFigures() {
    // A box that a run's exchange showed holds the link: the figures wait for the next second.
    if (workspace_ && link() && raceOpen() && link()->mayExchangeHere()) workspace_->showRaceFigures();
}

namespace {

menu_items::Items initializeItems() {
    using namespace menu_items;
    return {
        item(CM_INIT_RESULTS, "Initialize &Results ..."),
        item(CM_INIT_EXTERNAL_TIMER, "Initialize External &Timers ..."),
        item(CM_INIT_PUSH_BUTTON, "Initialize &Push button ..."),
        item(CM_START_INTERNAL_TIMER, "Start &Internal Timer ..."),
    };
}

}  // namespace

wxMenu* Workstation::newInitializeMenu() { return buildMenu(initializeItems()); }

std::vector<HostMenu> Workstation::frameMenus() {
    using namespace menu_items;
    wxMenu* file = buildMenu({
        item(Workstation::CM_CONNECT, "Connect to server..."),
        item(Workstation::CM_CLOSE_CONNECTION, "Close connection"),
        separator(),
        item(CM_FILE_NEW, "&New File"),
        item(CM_FILE_OPEN, "&Open File..."),
        item(CM_FILE_SAVE, "&Save File"),
        item(CM_FILE_SAVE_AS, "Save File &As..."),
        item(CM_FILE_PRINT, "&Print..."),
        item(CM_FILE_PAGE_SETUP, "Page Setup..."),
        separator(),
        item(CM_EXIT, "E&xit\tAlt+F4"),
    });
    wxMenu* tools = buildMenu({
        item(CM_PREFERENCES, "&Preferences ..."),
        sub("&Initialize", initializeItems()),
        item(CM_VIEW_MERGE_PROB, "View MergeProb.txt file"),
        item(CM_EDIT_EVENTS_MAPPING, "Events mapping ..."),
        item(CM_VIEW_GUNTIME, "View Guntime.ini"),
        item(CM_CONNECTED_DEVICES, "Connected devices ..."),
        item(Workstation::CM_TRUSTED_SERVERS, "Trusted servers ..."),
        sub("&Chip options",
            {
                check(CM_CHIP_AUTO_LOAD, "&Auto Load"),
                separator(),
                check(CM_CHIP_TO_RESULTS, "&To results"),
                check(CM_CHIP_INSERT_AUTO_SAVE, "Insert Chip - Auto save"),
                check(CM_CHIP_INSERT_MANUAL_SAVE, "Insert Chip - Manual save"),
                check(CM_CHIP_TO_KEYBOARD, "&Chip to keyboard"),
                check(CM_CHIP_TO_KEYBOARD_AND_RESULTS, "Chip to keyboard AND results"),
                separator(),
                check(CM_CHIP_BIB_ID, "Bib ID"),
                check(CM_CHIP_CHIP_ID, "Chip ID"),
            }),
    });
    wxMenu* database = buildMenu({
        item(CM_ENTER_EDIT_NAMES, "&Enter/Edit Names"),
        item(CM_BROWSE_DATABASE, "&Browse database"),
        item(CM_RESULTS, "&Results"),
    });
    wxMenu* listings = buildMenu({item(CM_REPORTS, "&Reports")});
    wxMenu* window = buildMenu({
        item(CM_WINDOW_CASCADE, "&Cascade"),
        item(CM_WINDOW_TILE, "&Tile"),
        item(CM_WINDOW_ARRANGE_ICONS, "Arrange &Icons"),
        item(CM_CLOSE_CHILDREN, "C&lose All"),
    });
    wxMenu* help = buildMenu({
        item(CM_HELP_CONTENTS, "&Contents\tF1"),
        item(CM_HELP_ABOUT, "&About..."),
    });
    // In QVServer's groups: the race's Database and Listings where a work window's own menus
    // take their place, Tools, Window and Help after them, as they stay beside the results
    // editor's menus.
    return {{file, "&File", GROUP_FILE},         {database, "&Database", GROUP_CONTAINER},
            {listings, "&Listings", GROUP_CONTAINER}, {tools, "&Tools", GROUP_HELP},
            {window, "&Window", GROUP_HELP},     {help, "&Help", GROUP_HELP}};
}
