#pragma once
// The race database's commands of the main window (the record windows, the race's text files,
// Import and Export, Erase ALL names, Initialize results, the screen designer, the events list,
// a simulated race), entered in its command table at start-up (ui/base/command_table.h).

class CommandSite;
class CommandTable;
struct CommandProfile;

// Enters every command of the race database.
void addRaceDatabaseCommands(CommandTable& table);

// Each file's share of addRaceDatabaseCommands.
void addRecordWindowCommands(CommandTable& table);
void addRaceFileCommands(CommandTable& table);
void addDatabaseCommands(CommandTable& table);
void addRaceSetupCommands(CommandTable& table);
// The race's text files that a workstation opens too (the gun times, the merge problems, the
// events mapping), in both programs.
void addSharedRaceFileCommands(CommandTable& table, const CommandProfile& profile);

// Browse database (both programs): the database browser, once; its enabler asks the profile
// whether the race is open.
void addBrowseCommands(CommandTable& table, const CommandProfile& profile);

// Enter/Edit Names (both programs): data entry on a new entrant, over the race the profile
// says.
void addEntryCommands(CommandTable& table, const CommandProfile& profile);

// Initialize Results (both programs): the chosen events' results emptied as the profile says.
void addResultsResetCommands(CommandTable& table, const CommandProfile& profile);

// Erase ALL names once its questions are answered: every event's results emptied, the data
// file rewritten with record 0 alone (removed when there is none), the race closed without
// asking. False when a work window refused to close (then nothing was erased).
bool eraseAllNames(CommandSite& ws);
