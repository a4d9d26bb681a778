#pragma once
// The File menu's Print and Page Setup, entered in the main window's command table at start-up
// (ui/base/command_table.h).

class CommandTable;
struct CommandProfile;

// Print is enabled as the program's profile says, Page Setup always.
void addPrintCommands(CommandTable& table, const CommandProfile& profile);
