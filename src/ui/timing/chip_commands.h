#pragma once
// The chip options of the Tools menu and the reads without an event, entered in the main
// window's command table at start-up (ui/base/command_table.h).

class CommandTable;

void addChipCommands(CommandTable& table);
