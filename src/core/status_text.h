#pragma once
#include "core/message_boxes.h"
#include "core/ui_host.h"

#include <string>

// Formats into 512 bytes and sets the general status pane of the main window.
void setStatusText(const char* format, ...) QV_PRINTF(1, 2);
// Tells in the general status pane what a save wrote ("Saved <what>"), or that it was not
// written ("Could not save <what>"). The save commands of the work windows use it.
void showSaveStatus(bool saved, const std::string& what);
// Sets one status-bar pane.
void setPaneText(ui::StatusPane pane, const std::string& text);
