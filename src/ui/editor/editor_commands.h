#pragma once
// The File menu's New and Open File: text files in the main window's editors
// (ui/editor/editor_windows.h), entered in its command table at start-up
// (ui/base/command_table.h).

class CommandTable;
class EditorWindows;

void addEditorCommands(CommandTable& table, EditorWindows& editors);
