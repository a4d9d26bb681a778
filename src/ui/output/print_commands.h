#pragma once
// The File menu's Print and Page Setup, entered in the main window's command table at start-up
// (ui/base/command_table.h).

class CommandTable;

void addPrintCommands(CommandTable& table);
