#pragma once
// The chip options of the Tools menu and the reads without an event, entered in the main
// window's command table at start-up (ui/base/command_table.h).

class CommandTable;

// The chip options a workstation has too, their check marks following the settings.
void addChipOptions(CommandTable& table);
// QVServer's own: the J-Chip file loading and the reads without an event.
void addChipCommands(CommandTable& table);
