#pragma once
// The timing devices' part of the open race: the saved device rows started with it, the reads
// of an older read journal put back through stand-ins of their rows, the reads a reload of an
// event's result files stores again (stored_reads.h), and the events' location
// mapping, its question and the chip-file parser. The program's RaceParts builds on it; a test
// of the devices installs it alone.

#include "racedb/race_parts.h"

#include <optional>
#include <string>

class DeviceRaceParts : public RaceParts {
public:
    void loadLocationMapping(Master&) override;
    // Whether to keep the race's mapping file, asked while the race opens (asked is the
    // question's text); no answer puts the question to the user without holding the open.
    virtual std::optional<bool> keepMappingFileAtOpen(const std::string& asked);
    void startDevices(Master&) override;
    bool putBackReads(const std::vector<std::string>& records) override;
    ReadsKept storeReadsAgain(EventResults& into, const EventResults& event,
                              const std::vector<std::string>& records) override;
    std::vector<JournalledRead> journalledReads(const EventResults& event,
                                                const std::vector<std::string>& records) override;
    int readsWaiting() override;
    Dictionary* locationMapping() override;
    std::shared_ptr<ui::AnswerSlot> mappingQuestion() override;
    bool parseChipLine(const std::string& line, EventResults* event) override;
};
