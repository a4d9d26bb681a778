#pragma once
// The workstation's "a modal box or prompt is open" flag: every modal dialog of the program
// (message boxes, query prompts, pickers) raises it while it is up, so the main timer keeps
// off the link and the devices meanwhile. UI thread.

// Installed once by the main window; true while at least one modal dialog is open.
bool modalShowing();
// Starts counting the program's modal dialogs (idempotent).
void watchModalDialogs();
