#pragma once
// The File menu's New and Open File: text files in the main window's editors
// (ui/editor/editor_windows.h), entered in its command table at start-up
// (ui/base/command_table.h).

#include <string>

class CommandTable;
class EditorWindows;
class wxWindow;
struct CommandProfile;

void addEditorCommands(CommandTable& table, EditorWindows& editors, const CommandProfile& profile);
// Open File's chooser, starting in the folder; by default a file dialog. "" when cancelled.
extern std::string (*chooseFileToOpen)(wxWindow* parent, const std::string& folder);
