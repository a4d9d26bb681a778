#pragma once
// The menus of the main window as data: the frame's menu bar (resource 100), the menu-bar
// additions of the work windows (106 ...) and the pop-up menus of the Workspace (12101, 12102).
//
// A resource's top-level menus fall into six groups: file, edit, container, object, window
// and help. While a work window is active, each non-empty group of its resource takes the
// place of the frame's group of the same kind.

#include <array>
#include <utility>
#include <vector>
#include <wx/menu.h>

struct MenuItemDef {
    int id = 0;                      // the command; 0 for a sub-menu or a separator
    const char* text = nullptr;      // null for a separator
    bool check = false;              // an item with a check mark
    std::vector<MenuItemDef> items;  // the items of a sub-menu
};

// Short builders for menu tables: `using namespace menu_items;` where a table is written.
namespace menu_items {
using Items = std::vector<MenuItemDef>;
inline MenuItemDef item(int id, const char* text) { return {id, text, false, {}}; }
inline MenuItemDef check(int id, const char* text) { return {id, text, true, {}}; }
inline MenuItemDef sub(const char* text, Items items) { return {0, text, false, std::move(items)}; }
inline MenuItemDef separator() { return {}; }
}  // namespace menu_items

enum MenuGroup { GROUP_FILE, GROUP_EDIT, GROUP_CONTAINER, GROUP_OBJECT, GROUP_WINDOW, GROUP_HELP, kMenuGroups };

struct MenuResource {
    int id = 0;
    // The top-level entries of each group. An entry with an id and no items is a command of
    // the bar itself; it is shown as a menu holding that one command.
    std::array<std::vector<MenuItemDef>, kMenuGroups> groups;
};

inline constexpr int MENU_MAIN = 100;
inline constexpr int MENU_RESULTS_EDITOR = 102;
inline constexpr int MENU_RACE = 106;
inline constexpr int MENU_MISCELLANEOUS = 12101;
inline constexpr int MENU_INITIALIZE = 12102;

// The resource with that id; null when none is registered.
const MenuResource* findMenuResource(int id);
// Adds (or replaces) a resource; work windows register theirs before their first use.
void registerMenuResource(MenuResource resource);

// A new menu of the items.
wxMenu* buildMenu(const std::vector<MenuItemDef>& items);
// A new top-level menu of the entry (its items, or its one command).
wxMenu* buildTopMenu(const MenuItemDef& entry);
// The first pop-up of a resource (its first top-level menu), new; null when none.
wxMenu* buildPopupMenu(int resource);
