#pragma once
// The devices' part of the race's windows: a read from an unmapped location asks which event
// it belongs to through the UI host, answered later (its reads wait, the others go on). The
// program's RaceWindows builds on it; a test of the devices installs it alone.

#include "racedb/race_windows.h"

class DeviceRaceWindows : public RaceWindows {
public:
    bool askAboutLocation(const ui::Question& question, std::shared_ptr<ui::AnswerSlot> slot) override;
};
