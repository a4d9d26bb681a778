#pragma once
// What a listing with ANNOUNCE or LIVE RESULTS hands to the announcer's display or the
// live-results board. The window (or, for a client's run, the client) copies what it keeps;
// the run may end while the window lives.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ListingDef;
struct PrtCtl;

// The announcer's settings, as the client link carries them: 32 bytes, little-endian.
struct AnnouncerSettings {
    int32_t recordsPerPage = 0;
    int32_t lapsLeft = 0;
    int32_t updateSeconds = 0;
    int32_t backgroundColour = 0;
    int32_t lastLapColour = 0;
    int32_t averageLapColour = 0;
    int32_t fastestLapColour = 0;
    uint8_t showAverageLap = 0;
    uint8_t showLastLap = 0;
    uint8_t showFastestLap = 0;
    uint8_t useLastRead = 0;
};
inline constexpr size_t kAnnouncerSettingsSize = 32;
std::array<uint8_t, kAnnouncerSettingsSize> packAnnouncerSettings(const AnnouncerSettings& settings);

struct AnnouncerHandOff {
    const ListingDef& def;  // the output fields
    const PrtCtl& prt;
    int flags = 0;
    AnnouncerSettings settings;
    std::string event;    // ANNOUNCE EVENT, empty for none
    std::string message;  // the header lines, each followed by '~', then 0xFF
};

struct LiveResultsHandOff {
    const ListingDef& def;  // the output fields
    bool fullScreen = false;
    int scrollSize = 0;
    double scrollSpeed = 0;
    int scrollDelay = 0;
    bool window = false;
    std::string logo;
    std::string message;
    int fontSize = 0;
    // One byte per database record: 1 for every record the run selected.
    std::vector<uint8_t> selected;
};
