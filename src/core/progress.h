#pragma once
// The status reporter that the device code hands its threads: a printf-style text shown in
// the main window's message pane. Any thread; keeps no state.

#include "core/message_boxes.h"

class Progress {
public:
    Progress() = default;
    virtual ~Progress() = default;
    // Formats into 512 bytes.
    void showStatus(const char* format, ...) QV_PRINTF(2, 3);
};
