#pragma once
// What the workstation's open race tells beside its data: the location-to-event mapping
// ("events_mapping.ini") that the race open loads from the server's copy. The workstation asks
// nothing about the file (the server's loader asks whether to use it; the server has asked).
// Window thread.

#include "client/core/file_requests.h"
#include "timing/device_race_parts.h"

#include <memory>

class RemoteRaceFiles;

// The devices' parts (the workstation's rows) with the server's mapping.
class ClientRaceParts : public DeviceRaceParts {
public:
    Dictionary* locationMapping() override;
    // A mapping file in the work folder at the race open is asked about in a box, as before.
    std::optional<bool> keepMappingFileAtOpen(const std::string& asked) override;
    // The workstation asks nothing about the mapping file: the server has asked.
    std::shared_ptr<ui::AnswerSlot> mappingQuestion() override { return nullptr; }
    // A read goes on to the lap, duplicate and store steps without the pre-event test.
    bool appliesPreEventRules() override { return false; }
    bool showsTransferWait() override { return false; }
};

// Fetches "events_mapping.ini" from the server again (any thread).
[[nodiscard]] FileStatus fetchClientLocationMapping(RemoteRaceFiles& files);
// Loads the fetched copy as the race's mapping; a file the server lacks (status not Ok) gives
// an empty mapping.
void loadClientLocationMapping(RemoteRaceFiles& files, FileStatus status);
// The race closed: the mapping goes.
void freeClientLocationMapping();
