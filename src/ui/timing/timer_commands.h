#pragma once
// The Initialize menu's timers (the internal clock, the external timers, the push button),
// entered in the main window's command table at start-up (ui/base/command_table.h).

class CommandTable;
struct CommandProfile;

void addTimerCommands(CommandTable& table, const CommandProfile& profile);
