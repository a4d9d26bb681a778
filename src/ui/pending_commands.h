#pragma once
// Commands of the main window whose work comes with a later part of the program: their menu
// items and buttons are greyed.

bool isPendingCommand(int id);
