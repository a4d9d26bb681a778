/*
 * Links each online system code with its Tools item and its pop-up menu, and builds those pop-ups.
 * One constant table, indexed by code, serves both directions: onlineSystemEntry reads a row
 * directly, while onlineSystemCodeOf searches the rows for a command. The two are not exact
 * inverses, because some rows are alike: code 10 gives the RunSignUp item, and that item gives
 * back 17. The pop-up numbers in the table are the ids onlineMenuResources gives its menus, so a
 * change to one list has to be made in the other too. No state is kept here between calls.
 */
#include "ui/online/online_menus.h"

#include "ui/base/command_ids.h"

namespace {

using namespace menu_items;

// A row's position is its code, so inserting or moving a row changes the meaning of the codes
// after it; a new system belongs at the end, with kOnlineSystemCodes raised by one.
// kOnlineSystemXact (14) and kOnlineSystemRunSignUp (17) point at rows of this table and have to
// follow them if they move. One row too many does not compile, but one too few leaves the last
// code as {0, 0} without an error. Rows 2 and 3 are equal, as are 10 and 17, so a race with either
// code of a pair gets the same item and pop-up.
constexpr OnlineSystemEntry kSystems[kOnlineSystemCodes] = {
    {0, 0},
    {CM_ONLINE_SYSTEM_ACTIVE, 40135},
    {CM_ONLINE_SYSTEM_ACTIVE_WORKS, 116},
    {CM_ONLINE_SYSTEM_ACTIVE_WORKS, 116},
    {CM_ONLINE_SYSTEM_CT_LIVE, 40134},
    {CM_ONLINE_SYSTEM_EVENTBRITE, 40147},
    {CM_ONLINE_SYSTEM_RACE_ENTRY, 117},
    {CM_ONLINE_SYSTEM_RACE_IT, 40141},
    {CM_ONLINE_SYSTEM_PELLMARK, 118},
    {CM_ONLINE_SYSTEM_RTRT, 40137},
    {CM_ONLINE_SYSTEM_RUN_SIGN_UP, 12111},
    {CM_ONLINE_SYSTEM_SIGN_ME_UP, 12104},
    {CM_ONLINE_SYSTEM_SMS, 40139},
    {CM_ONLINE_SYSTEM_THE_DRIVEN, 12106},
    {CM_ONLINE_SYSTEM_XACT, 40138},
    {CM_ONLINE_SYSTEM_ZAP_EVENT, 40136},
    {CM_ONLINE_SYSTEM_IMATHLETE, 12109},
    {CM_ONLINE_SYSTEM_RUN_SIGN_UP, 12111},
    {CM_ONLINE_SYSTEM_TFRRS, 12114},
    {CM_ONLINE_SYSTEM_MY_LAPS, 12116},
    {CM_ONLINE_SYSTEM_LIGHTBOX, 12117},
    {CM_ONLINE_SYSTEM_GET_ME_REGISTERED, 12119},
    {CM_ONLINE_SYSTEM_ESEO, 50115},
};

// A pop-up: its grey title line, a separator, then the items.
MenuResource popup(int id, const char* title, Items items) {
    // One insert puts both entries in front, so the title stays above the separator and the given
    // items follow in their own order. The SMS pop-up, given a single item, ends up with three
    // entries: title, separator, "Save login/password". The list was taken by value, so this
    // changes only the local copy.
    items.insert(items.begin(), {item(CM_ONLINE_MENU_TITLE, title), separator()});
    MenuResource r;
    // The id has to be the pop-up number of a row in kSystems; with any other number no code leads
    // to this menu.
    r.id = id;
    // The title is used twice, as the caption of the submenu here and as the text of the grey line
    // above. The whole pop-up is the one entry of GROUP_FILE, and the other groups stay as
    // MenuResource creates them. The items are moved away in this step, so nothing after it may
    // read them.
    r.groups[GROUP_FILE] = {sub(title, std::move(items))};
    return r;
}

}  // namespace

// Gives a copy of the table row, so a caller can change its entry without touching the table. Code
// 17 gives the RunSignUp item with pop-up 12111; codes -1 and 23 both give two zeros, so a caller
// can test for a zero pop-up instead of checking the range itself.
OnlineSystemEntry onlineSystemEntry(int code) {
    // Both bounds are tested before the index is used, because a plain array does not check it: 22
    // is the last code that reads a row, and 23 would read past the end.
    return code > 0 && code < kOnlineSystemCodes ? kSystems[code] : OnlineSystemEntry{0, 0};
}

// Handles the commands that need a fixed answer first, then searches the table for the rest.
// CM_ONLINE_SYSTEM_XACT, for example, passes both tests and is found in row 14. Codes 3 and 10 are
// never returned, so a race that has one of them and is given the same system again from the menu
// changes to 2 or 17. chooseOnlineSystem relies on the 0 for an unknown command to leave the race
// as it is.
int onlineSystemCodeOf(int command) {
    // Codes 3 and 10 share their item with 2 and 17; the item chooses the second.
    if (command == CM_ONLINE_SYSTEM_ACTIVE_WORKS) return 2;
    // This has to come before the search, which stops at the first match and would answer 10 for
    // RunSignUp instead of 17. The alias command is listed in no row, so the search alone would
    // not find it; here both commands give the same code.
    if (command == CM_ONLINE_SYSTEM_RUN_SIGN_UP || command == CM_ONLINE_SYSTEM_RUN_SIGN_UP_ALIAS)
        return kOnlineSystemRunSignUp;
    // The search starts at 1 because row 0 is the empty entry and no system to choose. The
    // commands that still get this far are listed in one row each, so the first match is the only
    // one and the order of the rows does not matter.
    for (int code = 1; code < kOnlineSystemCodes; ++code)
        if (kSystems[code].command == command) return code;
    return 0;
}

// Builds the full set of menus anew on each call and hands it to the caller, so a caller that
// needs it often should keep the result. The list is not in code order; only the id ties a menu to
// its row in kSystems. The table names twenty different pop-up numbers and each has one menu here,
// so a new system needs a row there and a menu here, unless it shares a pop-up as codes 2 and 3
// share 116.
std::vector<MenuResource> onlineMenuResources() {
    // Commands sit on the innermost entries only: a sub entry has just a caption and its children,
    // so "Select Event" itself sends nothing while "Future events" under it does. The captions
    // repeat from one service to the next, so it is the command id, not the text, that tells which
    // service an entry belongs to.
    return {
        popup(40135, "Online system: Active",
              {item(CM_ACTIVE_SAVE_LOGIN, "Save login/password"),
               item(CM_ACTIVE_DOWNLOAD_AUTO, "Download registrations - &Auto"),
               item(CM_ACTIVE_DOWNLOAD_MANUAL, "Download registrations - &Manual")}),
        popup(116, "Online system: Active Works",
              {item(CM_ACTIVE_WORKS_SAVE_TOKEN, "Save ActiveWorks appToken"),
               item(CM_ACTIVE_WORKS_CREATE_EVENT, "Create Event"),
               sub("Select Event", {item(CM_ACTIVE_WORKS_SELECT_FUTURE_EVENTS, "Future events"),
                                    item(CM_ACTIVE_WORKS_SELECT_ALL_EVENTS, "All events")}),
               item(CM_ACTIVE_WORKS_DOWNLOAD, "Download registrations"),
               item(CM_ACTIVE_WORKS_EVENT_DETAILS, "Event details"),
               item(CM_ACTIVE_WORKS_VIEW_EVENT_ONLINE, "View results online")}),
        popup(40134, "Online system: ChronoTrack Live",
              {item(CM_CT_LIVE_SAVE_LOGIN, "Save login/password"),
               sub("Select event", {item(CM_CT_LIVE_SELECT_FUTURE_EVENTS, "Future events"),
                                    item(CM_CT_LIVE_SELECT_ALL_EVENTS, "All events")}),
               item(CM_CT_LIVE_EVENT_DETAILS, "Event details"), item(CM_CT_LIVE_FIELD_MAPPING, "Field-Column mapping"),
               sub("Download registrations", {item(CM_CT_LIVE_DOWNLOAD_ALL, "Download all races"),
                                              item(CM_CT_LIVE_DOWNLOAD_SELECTED, "Download selected races")}),
               item(CM_CT_LIVE_DOWNLOAD_TEAMS, "Download teams"), item(CM_CT_LIVE_DOWNLOAD_GROUPS, "Download groups"),
               sub("Upload registrations",
                   {item(CM_CT_LIVE_UPLOAD_ALL, "All"), item(CM_CT_LIVE_UPLOAD_CHANGED, "New and modified")}),
               item(CM_CT_LIVE_VIEW_CUSTOM_RESULTS, "View custom results online")}),
        popup(50115, "Online System: ESEO",
              {item(CM_ESEO_LOGIN, "Login"), item(CM_ESEO_SELECT_RACE, "Select race"), item(CM_ESEO_DETAILS, "Details"),
               item(CM_ESEO_DOWNLOAD, "Download registrations")}),
        popup(40147, "Online System: Eventbrite",
              {sub("Authorize", {item(CM_EVENTBRITE_GET_NEW_TOKEN, "Get new token"),
                                 item(CM_EVENTBRITE_PASTE_TOKEN, "Paste in token")}),
               sub("Select Event", {item(CM_EVENTBRITE_SELECT_FUTURE_EVENTS, "Future events"),
                                    item(CM_EVENTBRITE_SELECT_ALL_EVENTS, "All events")}),
               item(CM_EVENTBRITE_DOWNLOAD, "Download registrations"),
               item(CM_EVENTBRITE_EVENT_DETAILS, "Event details")}),
        popup(12119, "Online System: GetMeRegistered",
              {sub("Authorize", {item(CM_GET_ME_REGISTERED_GET_NEW_TOKEN, "Get new token"),
                                 item(CM_GET_ME_REGISTERED_PASTE_TOKEN, "Paste in token")}),
               sub("Select Event", {item(CM_GET_ME_REGISTERED_SELECT_FUTURE_EVENTS, "Future events"),
                                    item(CM_GET_ME_REGISTERED_SELECT_ALL_EVENTS, "All events")}),
               item(CM_GET_ME_REGISTERED_DOWNLOAD, "Download registrations"),
               item(CM_GET_ME_REGISTERED_EVENT_DETAILS, "Event details")}),
        popup(12109, "Online System: imATHLETE",
              {item(CM_IMATHLETE_LOGIN, "Login"), item(CM_IMATHLETE_SELECT_RACE, "Select race"),
               item(CM_IMATHLETE_DOWNLOAD, "Download registrations"), item(CM_IMATHLETE_RACE_DETAILS, "Race details")}),
        popup(12117, "Online System: Lightbox",
              {item(CM_LIGHTBOX_LOGIN, "Login"), item(CM_LIGHTBOX_SELECT_RACE, "Select race"),
               item(CM_LIGHTBOX_DOWNLOAD, "Download registrations"), item(CM_LIGHTBOX_DOWNLOAD, "Race details")}),
        popup(12116, "Online System: MyLaps",
              {item(CM_MY_LAPS_LOGIN, "Login"), item(CM_MY_LAPS_SELECT_RACE, "Select race"),
               sub("Download registrations", {item(CM_MY_LAPS_DOWNLOAD_ALL, "Download all events"),
                                              item(CM_MY_LAPS_DOWNLOAD_SELECTED, "Download selected events")}),
               item(CM_MY_LAPS_RACE_DETAILS, "Race details"),
               item(CM_MY_LAPS_VIEW_CUSTOM_RESULTS, "View custom results online")}),
        popup(
            117, "Online System: RaceEntry",
            {item(CM_RACE_ENTRY_LOGIN, "Login"),
             sub("Select Race", {item(CM_RACE_ENTRY_SELECT_FUTURE_RACES, "Future races"),
                                 item(CM_RACE_ENTRY_SELECT_ALL_RACES, "All races")}),
             item(CM_RACE_ENTRY_DOWNLOAD, "Download registrations"), item(CM_RACE_ENTRY_RACE_DETAILS, "Race details")}),
        popup(40141, "Online System: RaceIt",
              {item(CM_RACE_IT_SAVE_LOGIN, "Save login/password"), item(CM_RACE_IT_SELECT_EVENT, "Select event"),
               item(CM_RACE_IT_DOWNLOAD, "Download registrations"), item(CM_RACE_IT_RACE_DETAILS, "Race details")}),
        popup(
            118, "Online System: Pellmark",
            {item(CM_PELLMARK_LOGIN, "Login"),
             sub("Select race", {item(CM_PELLMARK_SELECT_FUTURE_RACES, "Future races"),
                                 item(CM_PELLMARK_SELECT_ALL_RACES, "All races")}),
             sub("Download registrations", {item(CM_PELLMARK_DOWNLOAD_ALL, "Download all subevents"),
                                            item(CM_PELLMARK_DOWNLOAD_SELECTED, "Download selected subevents")}),
             sub("Download Teams", {item(CM_PELLMARK_DOWNLOAD_TEAMS, "Download Teams"),
                                    item(CM_PELLMARK_EDIT_TEAM_MAPPING, "Edit Team Mapping")}),
             item(CM_PELLMARK_RACE_DETAILS, "Race details"), item(CM_PELLMARK_VIEW_DASHBOARD, "View dashboard online"),
             item(CM_PELLMARK_VIEW_RESULTS, "View results online")}),
        popup(40137, "Online System: RTRT",
              {item(CM_RTRT_LOGIN, "Login/password"), item(CM_RTRT_SELECT_EVENT, "Select event"),
               item(CM_RTRT_DOWNLOAD, "Download registrations"), item(CM_RTRT_EVENT_DETAILS, "Event Details"),
               sub("Upload registrations", {item(CM_RTRT_UPLOAD_ALL, "All registrations"),
                                            item(CM_RTRT_UPLOAD_CHANGED, "Changed registrations")})}),
        popup(12111, "Online System: RunSignUp",
              {item(CM_QUORAVEL_RESULTS_SIGN_IN, "Sign in"),
               sub("Select race", {item(CM_QUORAVEL_RESULTS_SELECT_FUTURE_RACES, "Future races"),
                                   item(CM_QUORAVEL_RESULTS_SELECT_ALL_RACES, "All races")}),
               item(CM_QUORAVEL_RESULTS_DETAILS, "Details"),
               sub("Download registrations", {item(CM_QUORAVEL_RESULTS_DOWNLOAD_ALL, "Download all events"),
                                              item(CM_QUORAVEL_RESULTS_DOWNLOAD_SELECTED, "Download selected events")}),
               sub("Upload Registrations", {item(CM_QUORAVEL_RESULTS_UPLOAD_ALL, "All"),
                                            item(CM_QUORAVEL_RESULTS_UPLOAD_NEW_AND_MODIFIED, "New and Modified")}),
               item(CM_QUORAVEL_RESULTS_DASHBOARD, "To online Dashboard"), item(CM_QUORAVEL_RESULTS_SIGN_UP, "Sign up"),
               item(CM_QUORAVEL_RESULTS_CREATE_RACE, "Create race"), item(CM_QUORAVEL_RESULTS_EDIT_RACE, "Edit race"),
               item(CM_RUN_SIGN_UP_SET_UP_SPLITS, "Manage Splits"),
               item(CM_QUORAVEL_RESULTS_VIEW_RESULTS, "View results online"),
               item(CM_QUORAVEL_RESULTS_VIEW_CUSTOM_RESULTS, "View custom results online"),
               check(CM_QUORAVEL_RESULTS_NOTIFICATIONS, "Notifications"),
               item(CM_QUORAVEL_RESULTS_YOUR_CREDITS, "Your credits"),
               item(CM_QUORAVEL_RESULTS_PURCHASE_CREDITS, "Purchase credits")}),
        popup(
            12104, "Online System: SignMeUp",
            {item(CM_SIGN_ME_UP_SAVE_LOGIN, "Save login/password"), item(CM_SIGN_ME_UP_SELECT_RACE, "Select race"),
             item(CM_SIGN_ME_UP_DOWNLOAD, "Download registrations"), item(CM_SIGN_ME_UP_RACE_DETAILS, "Race details")}),
        popup(40139, "Online System: Texting (SMS)", {item(CM_SMS_SAVE_LOGIN, "Save login/password")}),
        popup(12106, "Online System: TheDriven",
              {item(CM_THE_DRIVEN_SAVE_LOGIN, "Save login/password"), item(CM_THE_DRIVEN_SELECT_RACE, "Select race"),
               sub("Download registrations", {item(CM_THE_DRIVEN_DOWNLOAD_ALL, "Download all events"),
                                              item(CM_THE_DRIVEN_DOWNLOAD_SELECTED, "Download selected events")}),
               item(CM_THE_DRIVEN_RACE_DETAILS, "Race details")}),
        popup(12114, "Online system: TFRRS",
              {item(CM_TFRRS_LOGIN, "Login"),
               sub("Select meet",
                   {item(CM_TFRRS_SELECT_ALL_MEETS, "All meets"), item(CM_TFRRS_SELECT_FUTURE_MEETS, "Future meets")}),
               item(CM_TFRRS_MEET_DETAILS, "Meet details"), item(CM_TFRRS_VIEW_RESULTS, "View results online"),
               item(CM_TFRRS_LOGOUT, "Logout")}),
        popup(40138, "Online system: Xact",
              {item(CM_XACT_LOGIN, "Login"), item(CM_XACT_SELECT_EVENT, "Select event"),
               item(CM_XACT_DOWNLOAD_REGISTRATIONS, "Download registrations"),
               check(CM_XACT_SYNC_TOGGLE, "Sync with server"), item(CM_XACT_EVENT_DETAILS, "Event details"),
               item(CM_XACT_LOGOUT, "Logout")}),
        popup(40136, "Online system: ZapEvent",
              {item(CM_ZAP_EVENT_SAVE_LOGIN, "Save login/password"),
               sub("Select event", {item(CM_ZAP_EVENT_SELECT_FUTURE_EVENTS, "Future events"),
                                    item(CM_ZAP_EVENT_SELECT_ALL_EVENTS, "All events")}),
               sub("Download registrations", {item(CM_ZAP_EVENT_DOWNLOAD_ALL, "Download all activities"),
                                              item(CM_ZAP_EVENT_DOWNLOAD_SELECTED, "Download selected activities")}),
               item(CM_ZAP_EVENT_SYNC_TOGGLE, "Sync with server"), item(CM_ZAP_EVENT_RACE_DETAILS, "Race Details")}),
    };
}
