/*
 * Passes the text on to setPaneText with a fixed target pane.
 */
#include "messaging/status_text_plain.h"

#include "core/status_text.h"

void setStatusTextPlain(const std::string& text) { setPaneText(ui::StatusPane::Status, text); }
