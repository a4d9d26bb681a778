/*
 * Passes texts to the panes of the main window through the UI host; a formatted text is cut to 511
 * characters and a null format gives an empty one.
 */
#include "core/status_text.h"

#include <cstdarg>
#include <cstdio>

void setStatusText(const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format ? format : "", args);
    va_end(args);
    ui::uiHost().setPaneText(ui::StatusPane::Status, buf);
}

void showSaveStatus(bool saved, const std::string& what) {
    ui::uiHost().setPaneText(ui::StatusPane::Status, (saved ? "Saved " : "Could not save ") + what);
}

void setPaneText(ui::StatusPane pane, const std::string& text) { ui::uiHost().setPaneText(pane, text); }
