/*
 * Keeps one process-wide reading behind a mutex; showChipStatus works on a copy of the text, so
 * the lock is not held while the status bar is updated.
 */
#include "timing/chip_status.h"

#include "core/status_text.h"

#include <mutex>

namespace {
std::mutex statusMutex;
std::string lastChip;
int statusValue1 = 0;
int statusValue2 = 0;
}  // namespace

void setChipStatus(const std::string& chip, int value1) {
    std::lock_guard lock(statusMutex);
    lastChip = chip;
    statusValue1 = value1;
}

// Shows nothing by itself: the value stays hidden until setChipStatus gives a nonzero first
// number.
void setChipStatusValue2(int value2) {
    std::lock_guard lock(statusMutex);
    statusValue2 = value2;
}

std::string chipStatusText() {
    std::lock_guard lock(statusMutex);
    if (statusValue1 == 0) return {};
    return lastChip + ":" + std::to_string(statusValue1) + "/" + std::to_string(statusValue2);
}

void showChipStatus() {
    std::string text = chipStatusText();
    if (!text.empty()) setStatusText("%s", text.c_str());
}

void resetChipStatus() {
    std::lock_guard lock(statusMutex);
    lastChip.clear();
    statusValue1 = statusValue2 = 0;
}
