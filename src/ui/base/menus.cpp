/*
 * Holds the menus as data and builds wx menus from them on request. The functions at the top fill
 * MenuResource values with submenus, items, check items and separators; resources() collects them
 * in one map by id, to which registerMenuResource adds. findMenuResource reads that map, and
 * buildPopupMenu turns a resource's first entry into a menu through buildTopMenu and buildMenu.
 * Nothing here runs a command or sets a check mark: the entries merely carry command ids.
 */
#include "ui/base/menus.h"

#include "ui/base/command_ids.h"

#include <map>

namespace {

using namespace menu_items;

MenuResource mainMenu() {
    MenuResource r;
    r.id = MENU_MAIN;
    // The ampersand marks a title's access key, and the text after the tab in Exit is a shortcut
    // that wx both shows and obeys.
    r.groups[GROUP_FILE] = {sub("&File", {
                                             item(CM_OPEN_RACE, "&Open Race ..."),
                                             item(CM_CLOSE_RACE, "&Close Race"),
                                             item(CM_SAVE_RACE_AS, "Save Race As ..."),
                                             separator(),
                                             item(CM_FILE_NEW, "&New File"),
                                             item(CM_FILE_OPEN, "Open File ..."),
                                             item(CM_FILE_SAVE, "&Save File"),
                                             item(CM_FILE_SAVE_AS, "Save File &As..."),
                                             separator(),
                                             item(CM_EXPORT, "&Export ..."),
                                             item(CM_IMPORT, "&Import ..."),
                                             item(CM_IMPORT_REPLACE, "Import Replace ..."),
                                             separator(),
                                             item(CM_FILE_PRINT, "Print..."),
                                             item(CM_FILE_PAGE_SETUP, "Page Setup..."),
                                             separator(),
                                             item(CM_EXIT, "E&xit\tAlt+F4"),
                                         })};
    // Tools, Window and Help sit side by side in this one group. Several commands under Tools are
    // listed again in the Miscellaneous and Initialize popups below, some with other wording, so a
    // changed caption or a removed command has to be followed there too.
    r.groups[GROUP_HELP] = {
        sub("&Tools",
            {
                item(CM_PREFERENCES, "&Preferences ..."),
                separator(),
                sub("&Enter/Edit names",
                    {
                        item(CM_DESIGN_SCREEN, "&Design screen ..."),
                        item(CM_EDIT_ENTRIES_INI, "Edit entries.ini &update file ..."),
                        item(CM_ERASE_ALL_NAMES, "&Erase ALL names ..."),
                        check(CM_ENTER_SEARCH, "Enter -> &Search"),
                        item(CM_EDIT_ALT_KEYS, "Edit &Alt-Keys ..."),
                        item(CM_EDIT_UNREGISTERED_RUNNER, "Edit Unregistered Runner ..."),
                    }),
                sub("&Initialize",
                    {
                        item(CM_INIT_RESULTS, "Results"),
                        item(CM_INIT_EXTERNAL_TIMER, "External Timer"),
                        item(CM_INIT_PUSH_BUTTON, "Push Button"),
                        item(CM_START_INTERNAL_TIMER, "Start &Internal Timer"),
                    }),
                sub("&Miscellaneous",
                    {
                        item(CM_EDIT_EVENT_LIST, "&Edit list of Events ..."),
                        item(CM_VIEW_MERGE_PROB, "View &MergeProb.txt ..."),
                        item(CM_EDIT_IGNORED_CHIPS, "View/Edit Ignored Chips"),
                        item(CM_SIMULATE_RACE, "&Simulate a race ..."),
                        item(CM_EDIT_CLIENTS_TABLE, "Edit &Clients table"),
                        item(CM_EDIT_ROLES_TABLE, "Edit &Roles table"),
                    }),
                sub("&Chip options",
                    {
                        check(CM_CHIP_AUTO_LOAD, "&Auto Load"),
                        item(CM_EDIT_EVENTS_MAPPING, "Events mapping ..."),
                        item(CM_READS_WITHOUT_EVENT, "Reads without an event ..."),
                        separator(),
                        check(CM_CHIP_TO_RESULTS, "&To results"),
                        check(CM_CHIP_INSERT_AUTO_SAVE, "Insert Chip - Auto save"),
                        check(CM_CHIP_INSERT_MANUAL_SAVE, "Insert Chip - Manual save"),
                        check(CM_CHIP_TO_KEYBOARD, "&Chip to keyboard"),
                        check(CM_CHIP_TO_KEYBOARD_AND_RESULTS, "Chip to keyboard AND to results"),
                        separator(),
                        check(CM_CHIP_BIB_ID, "Bib ID"),
                        check(CM_CHIP_CHIP_ID, "Chip ID"),
                        separator(),
                        check(CM_JCHIP_FILE_LOADING, "J-Chip file loading"),
                    }),
                sub("&Online system",
                    {
                        check(CM_ONLINE_SYSTEM_ACTIVE, "Active"),
                        check(CM_ONLINE_SYSTEM_ACTIVE_WORKS, "ActiveWorks"),
                        check(CM_ONLINE_SYSTEM_CT_LIVE, "ChronoTrack Live"),
                        check(CM_ONLINE_SYSTEM_ESEO, "ESEO"),
                        check(CM_ONLINE_SYSTEM_EVENTBRITE, "Eventbrite"),
                        check(CM_ONLINE_SYSTEM_GET_ME_REGISTERED, "GetMeRegistered"),
                        check(CM_ONLINE_SYSTEM_IMATHLETE, "imATHLETE"),
                        check(CM_ONLINE_SYSTEM_LIGHTBOX, "Lightbox"),
                        check(CM_ONLINE_SYSTEM_MY_LAPS, "MyLaps"),
                        check(CM_ONLINE_SYSTEM_RACE_ENTRY, "RaceEntry"),
                        check(CM_ONLINE_SYSTEM_RACE_IT, "RaceIt"),
                        check(CM_ONLINE_SYSTEM_PELLMARK, "Pellmark"),
                        check(CM_ONLINE_SYSTEM_RTRT, "RTRT"),
                        check(CM_ONLINE_SYSTEM_RUN_SIGN_UP, "RunSignUp"),
                        check(CM_ONLINE_SYSTEM_SIGN_ME_UP, "SignMeUp"),
                        check(CM_ONLINE_SYSTEM_SMS, "Texting (SMS)"),
                        check(CM_ONLINE_SYSTEM_THE_DRIVEN, "TheDriven"),
                        check(CM_ONLINE_SYSTEM_TFRRS, "TFRRS-XC"),
                        check(CM_ONLINE_SYSTEM_XACT, "Xact"),
                        check(CM_ONLINE_SYSTEM_ZAP_EVENT, "ZapEvent"),
                    }),
                item(CM_CONNECTED_DEVICES, "Connected devices ..."),
            }),
        sub("&Window",
            {
                item(CM_WINDOW_CASCADE, "&Cascade"),
                item(CM_WINDOW_TILE, "&Tile"),
                item(CM_WINDOW_ARRANGE_ICONS, "Arrange &Icons"),
                item(CM_CLOSE_CHILDREN, "C&lose All"),
            }),
        sub("&Help",
            {
                item(CM_HELP_CONTENTS, "&Contents"),
                item(CM_HELP_ABOUT, "&About..."),
            }),
    };
    return r;
}

MenuResource raceMenu() {
    MenuResource r;
    r.id = MENU_RACE;
    // Results and Online are commands without a submenu, the case that buildTopMenu wraps.
    r.groups[GROUP_CONTAINER] = {
        sub("&Database",
            {
                item(CM_ENTER_EDIT_NAMES, "&Enter/Edit Names"),
                item(CM_BROWSE_DATABASE, "&Browse database"),
            }),
        sub("&Listings", {item(CM_REPORTS, "&Reports")}),
        item(CM_RESULTS, "&Results"),
        item(CM_ONLINE_MENU, "Online"),
    };
    return r;
}

// Wraps the items in a single submenu entry, which buildPopupMenu finds as the first entry of a
// non-empty group and unpacks again. The title therefore does not appear among the popup's items.
MenuResource popup(int id, const char* title, Items items) {
    MenuResource r;
    r.id = id;
    r.groups[GROUP_FILE] = {sub(title, std::move(items))};
    return r;
}

// Returns the one table, built at the first call and not at program start, so a registration made
// while other globals are being constructed finds it ready. The reference is writable because
// registerMenuResource inserts through it.
std::map<int, MenuResource>& resources() {
    static std::map<int, MenuResource> all = [] {
        std::map<int, MenuResource> m;
        m[MENU_MAIN] = mainMenu();
        m[MENU_RACE] = raceMenu();
        m[MENU_MISCELLANEOUS] = popup(MENU_MISCELLANEOUS, "Miscellaneous",
                                      {
                                          item(CM_EDIT_ENTRIES_INI, "Edit entries.ini &update file ..."),
                                          item(CM_EDIT_EVENT_LIST, "Edit list of Events ..."),
                                          item(CM_EDIT_EVENTS_MAPPING, "Edit events_mapping.ini file"),
                                          item(CM_VIEW_MERGE_PROB, "View MergeProb.txt"),
                                          item(CM_EDIT_IGNORED_CHIPS, "View/Edit Ignored Chips"),
                                          item(CM_VIEW_GUNTIME, "View Guntime.ini"),
                                          item(CM_SIMULATE_RACE, "&Simulate race ..."),
                                          item(CM_DISPLAY_ACTIVE_CLIENTS, "&Display active clients ..."),
                                          item(CM_EDIT_CLIENTS_TABLE, "Edit &Clients table ..."),
                                          item(CM_EDIT_ROLES_TABLE, "Edit &Roles table ..."),
                                      });
        m[MENU_INITIALIZE] = popup(MENU_INITIALIZE, "Initialize",
                                   {
                                       item(CM_INIT_RESULTS, "Initialize &Results ..."),
                                       item(CM_INIT_EXTERNAL_TIMER, "Initialize External &Timers ..."),
                                       item(CM_INIT_PUSH_BUTTON, "Initialize &Push button ..."),
                                       item(CM_START_INTERNAL_TIMER, "&Start Internal Timer ..."),
                                   });
        return m;
    }();
    return all;
}

}  // namespace

const MenuResource* findMenuResource(int id) {
    auto& all = resources();
    auto it = all.find(id);
    // Null for an unknown id. The pointer survives registrations of other ids, as map nodes stay
    // put; registering the same id overwrites the resource it points to.
    return it == all.end() ? nullptr : &it->second;
}

// An id already present is replaced, built-in menus included. The id can still be read beside
// std::move, which is only a cast: the contents move in the assignment, after the index has been
// taken.
void registerMenuResource(MenuResource resource) { resources()[resource.id] = std::move(resource); }

// Creates a menu that the caller owns until it is attached to a bar or another menu. Submenus are
// built by recursion and pass to their parent at once, so deleting the outer menu deletes them
// too.
wxMenu* buildMenu(const std::vector<MenuItemDef>& items) {
    auto* menu = new wxMenu;
    for (const MenuItemDef& i : items) {
        // The order of the tests matters. A null text means a separator and must be caught before
        // the text is converted. Next, children or an id of 0 make a submenu, even an empty one,
        // so a command needs a non-zero id. The check flag comes last: Chip options becomes a
        // submenu, in which Auto Load is a check item and Events mapping a plain one.
        if (!i.text) menu->AppendSeparator();
        else if (!i.items.empty() || i.id == 0) menu->AppendSubMenu(buildMenu(i.items), wxString::FromUTF8(i.text));
        else if (i.check) menu->AppendCheckItem(i.id, wxString::FromUTF8(i.text));
        else menu->Append(i.id, wxString::FromUTF8(i.text));
    }
    return menu;
}

// Returns the menu that drops from a top-level entry, leaving the entry's title to the caller.
// Database yields its two items. A lone command has nothing to drop, so Results yields a menu
// holding just the Results command.
wxMenu* buildTopMenu(const MenuItemDef& entry) {
    if (entry.id != 0 && entry.items.empty()) return buildMenu({entry});
    return buildMenu(entry.items);
}

// Looks no further than the first entry of the first non-empty group. MENU_INITIALIZE has one
// group with one submenu, so the popup shows that submenu's four items directly. The caller owns
// the result and must expect null, for an unknown id or a resource whose groups are all empty.
wxMenu* buildPopupMenu(int resource) {
    const MenuResource* r = findMenuResource(resource);
    if (!r) return nullptr;
    for (const auto& group : r->groups)
        if (!group.empty()) return buildTopMenu(group.front());
    return nullptr;
}
