/*
 * Formats a status text, cut at 511 characters, and sends it to the status pane; a null format
 * gives an empty text.
 */
#include "core/progress.h"

#include "core/status_text.h"

#include <cstdarg>
#include <cstdio>

void Progress::showStatus(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);
    setPaneText(ui::StatusPane::Status, text);
}
