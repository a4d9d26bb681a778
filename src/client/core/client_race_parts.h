#pragma once
// What the workstation's open race tells beside its data: the location-to-event mapping
// ("events_mapping.ini") that the race open loads from the server's copy. The workstation asks
// nothing about the file (the server's loader asks whether to use it; the server has asked).
// Window thread.

#include "timing/device_race_parts.h"

#include <memory>

class RemoteRaceFiles;

// The devices' parts (the workstation's rows) with the server's mapping.
class ClientRaceParts : public DeviceRaceParts {
public:
    Dictionary* locationMapping() override;
    // The workstation asks nothing about the mapping file: the server has asked.
    std::shared_ptr<ui::AnswerSlot> mappingQuestion() override { return nullptr; }
};

// Fetches "events_mapping.ini" from the server again and loads it as the race's mapping; a
// file the server lacks gives an empty mapping.
void loadClientLocationMapping(RemoteRaceFiles& files);
// The race closed: the mapping goes.
void freeClientLocationMapping();
