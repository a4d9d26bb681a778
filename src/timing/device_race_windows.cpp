#include "timing/device_race_windows.h"

bool DeviceRaceWindows::askAboutLocation(const ui::Question& question, std::shared_ptr<ui::AnswerSlot> slot) {
    ui::uiHost().ask(question, std::move(slot));
    return true;
}
