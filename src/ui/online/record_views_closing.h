#pragma once
// A registration download writes records behind the windows that show them: the data-entry
// window, then the database browser, close first without asking (an unsaved edit is dropped,
// as it would be overwritten).

class wxWindow;

// The record views of the main window that holds `inside`.
void closeRecordViews(wxWindow* inside);
