#pragma once
// The main window's commands of the multi-user server and the device connections (the
// connected clients, the logon and role tables, the devices connected to the timers), entered
// in its command table at start-up (ui/base/command_table.h).

class CommandTable;

// QVServer's own: the connected clients, the logon and role tables.
void addServerCommands(CommandTable& table);
// "Connected devices ...", while a device row exists: a workstation's too.
void addDeviceListCommand(CommandTable& table);
