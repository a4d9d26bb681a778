#include "ui/online/online_commands.h"

void addOnlineCommands(CommandTable& table) {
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
