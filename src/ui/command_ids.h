#pragma once
// Command ids of the main window's menus, tool bars and keys.

enum CommandId : int {
    // The work windows' function-key commands.
    CM_NEW_RECORD = 8001,       // F9
    CM_DITTO_ENTRY = 8002,      // F7
    CM_UPDATE_RECORD = 8003,    // F4
    CM_SAVE_RECORD = 8004,      // F10
    CM_DITTO_FIELD = 8005,      // Alt+F7
    CM_DELETE_ENTRY = 8006,     // F2
    CM_FIRST_RECORD = 8010,     // Ctrl+Home
    CM_LAST_RECORD = 8011,      // Ctrl+End
    CM_NEXT_RECORD = 8012,      // PageDown
    CM_PREVIOUS_RECORD = 8013,  // PageUp
    CM_OUTPUT_TO_EDITOR = 8021,
    CM_PREVIEW = 8022,
    CM_EDIT_FILE = 8023,
    CM_OUTPUT_TO_BROWSER = 8024,
    CM_RESULTS = 8041,

    CM_HELP_ABOUT = 2009,
    CM_OPEN_RACE = 10981,
    CM_ENTER_EDIT_NAMES = 13004,
    CM_BROWSE_DATABASE = 13555,
    CM_CLOSE_RACE = 19013,

    // The edit and file commands.
    CM_EDIT_UNDO = 24321,
    CM_EDIT_CUT = 24322,
    CM_EDIT_COPY = 24323,
    CM_EDIT_PASTE = 24324,
    CM_FILE_NEW = 24331,
    CM_FILE_OPEN = 24332,
    CM_FILE_SAVE = 24333,
    CM_FILE_PRINT = 24337,
    CM_EDIT_FIND = 24351,
    CM_EDIT_REPLACE = 24352,
    CM_EDIT_FIND_NEXT = 24353,

    CM_MISCELLANEOUS_MENU = 24508,
    CM_REPORTS = 24509,
    CM_CLOSE_RACE_BUTTON = 24601,
    CM_INITIALIZE_MENU = 24602,
    CM_HELP = 25021,  // F1
};
