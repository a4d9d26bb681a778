/*
 * Fills the fixed warning text with the caller's phrase and the support contact, then shows it.
 */
#include "racedb/corruption_warning.h"

#include "core/message_boxes.h"

void showCorruptionWarning(const char* what) {
    warningBox(
        "%s The application may crash.\nPlease close the race and open it again.\nIf the problem persists, please "
        "contact %s",
        what, kCorruptionSupportContact);
}
