#pragma once
// The online services' commands (the services' menus: sign-ins, downloads, uploads, event
// choices, result pages): entered at start-up in the main window's command table
// (ui/base/command_table.h), each with its enabler.

class CommandTable;

// Enters every online command, and the online systems' pop-up menus among the menu resources.
void addOnlineCommands(CommandTable& table);

// The command that signs in to the online system (the race's platform number), for "Auto
// login" at race open; 0 for a system without one.
int signInCommandOf(int onlineSystem);

// Each file's share of addOnlineCommands.
void addOnlineSystemCommands(CommandTable& table);
void addTextingCommands(CommandTable& table);
void addActiveCommands(CommandTable& table);
void addActiveWorksCommands(CommandTable& table);
void addCtliveDownloadCommands(CommandTable& table);
void addCtliveEventCommands(CommandTable& table);
void addCtliveMappingCommands(CommandTable& table);
void addCtliveUploadCommands(CommandTable& table);
void addLightboxCommands(CommandTable& table);
void addAccountCommands(CommandTable& table);
void addDownloadCommands(CommandTable& table);
void addLoginCommands(CommandTable& table);
void addRaceCreationCommands(CommandTable& table);
void addResultSetCommands(CommandTable& table);
void addResultsPageCommands(CommandTable& table);
void addServiceDownloadCommands(CommandTable& table);
void addSignupCommands(CommandTable& table);
void addTokenCommands(CommandTable& table);
void addUploadCommands(CommandTable& table);
void addRaceSelectionCommands(CommandTable& table);
void addRaceitCommands(CommandTable& table);
void addRtrtSyncCommands(CommandTable& table);
void addTfrrsLogoutCommands(CommandTable& table);
void addXactCommands(CommandTable& table);
