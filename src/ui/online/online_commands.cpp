/*
 * Gathers the online commands behind one call. addOnlineCommands first moves the online pop-up
 * menus into the menu resources, then passes the same table to each add function declared in the
 * header. A new group of commands needs its add function declared there and called here, or its
 * entries never reach the table.
 */
#include "ui/online/online_commands.h"

#include "ui/base/menus.h"
#include "ui/online/online_menus.h"

#include <utility>

void addOnlineCommands(CommandTable& table) {
    // The pop-ups that "Online" shows for each system.
    for (MenuResource& menu : onlineMenuResources()) registerMenuResource(std::move(menu));
    addOnlineSystemCommands(table);
    addTextingCommands(table);
    addActiveCommands(table);
    addActiveWorksCommands(table);
    addCtliveDownloadCommands(table);
    addCtliveEventCommands(table);
    addCtliveMappingCommands(table);
    addCtliveUploadCommands(table);
    addLightboxCommands(table);
    addAccountCommands(table);
    addDownloadCommands(table);
    addLoginCommands(table);
    addRaceCreationCommands(table);
    addResultSetCommands(table);
    addResultsPageCommands(table);
    addServiceDownloadCommands(table);
    addSignupCommands(table);
    addTokenCommands(table);
    addUploadCommands(table);
    addRaceSelectionCommands(table);
    addRaceitCommands(table);
    addRtrtSyncCommands(table);
    addTfrrsLogoutCommands(table);
    addXactCommands(table);
}
