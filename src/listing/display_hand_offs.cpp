// The announcer and live-results hand-offs of a listing run: the first of ANNOUNCE and LIVE
// RESULTS that the listing asks for gives its settings to the display, and the run ends.

#include "listing/display_hand_offs.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "listing/listing_run.h"

#include <cstring>

// Writes the fields one by one rather than copying the struct, so the block does not depend on the
// machine's byte order or padding. Seven 32-bit values take bytes 0 to 27 and the four flags bytes
// 28 to 31. The writes through at are not bounds-checked, so a new setting needs a larger
// kAnnouncerSettingsSize as well.
std::array<uint8_t, kAnnouncerSettingsSize> packAnnouncerSettings(const AnnouncerSettings& s) {
    std::array<uint8_t, kAnnouncerSettingsSize> block{};
    size_t at = 0;
    for (int32_t v : {s.recordsPerPage, s.lapsLeft, s.updateSeconds, s.backgroundColour, s.lastLapColour,
                      s.averageLapColour, s.fastestLapColour}) {
        // The cast makes a negative value shift as plain bits: -1 becomes four bytes of 0xFF.
        uint32_t u = static_cast<uint32_t>(v);
        // Lowest byte first: 258 is stored as 2, 1, 0, 0.
        for (int k = 0; k < 4; ++k) block[at++] = static_cast<uint8_t>(u >> (8 * k));
    }
    for (uint8_t b : {s.showAverageLap, s.showLastLap, s.showFastestLap, s.useLastRead}) block[at++] = b;
    return block;
}

// Returns true when a display was opened and false when the listing asks for neither. The
// announcer is tested first, so a listing that asks for both opens no live-results board.
bool ListingRun::handOffDisplays() {
    if (def.announceFlags != 0) {
        std::string message;
        // Header lines "A" and "B" become "A~B~" and then the byte 0xFF. With no header lines the
        // message stays empty, without the end byte.
        for (const std::string& line : def.headerLines) message += line + "~";
        if (!def.headerLines.empty()) message += '\xff';
        AnnouncerSettings s;
        s.recordsPerPage = def.recordsPerPage;
        s.lapsLeft = def.lapsLeft;
        s.updateSeconds = def.announceUpdateSeconds;
        s.backgroundColour = def.backgroundColour;
        s.lastLapColour = def.lastLapColour;
        s.averageLapColour = def.averageLapColour;
        s.fastestLapColour = def.fastestLapColour;
        s.showAverageLap = def.averageLapTime;
        s.showLastLap = def.lastLapTime;
        // Either of the two fastest-lap settings turns this flag on.
        s.showFastestLap = def.fastestLapTime || def.fastestLap;
        s.useLastRead = def.announceUseLast;
        logWrite(3, QV_HERE, __LINE__,
                 "Announcer parameters: records per page " + std::to_string(s.recordsPerPage) + ", laps left " +
                     std::to_string(s.lapsLeft) + ", background color " + std::to_string(s.backgroundColour) +
                     ", last lap time color " + std::to_string(s.lastLapColour) + " average lap time color " +
                     std::to_string(s.averageLapColour) + " fastest lap time color " +
                     std::to_string(s.fastestLapColour) + ", last lap time " + std::to_string(s.showLastLap) +
                     ", fastest lap time " + std::to_string(s.showFastestLap) + ", announce use last " +
                     std::to_string(s.useLastRead) + ", announce_update_sec " + std::to_string(s.updateSeconds));
        runner.host().openAnnouncer(AnnouncerHandOff{def, prt, def.announceFlags, s, def.announceEvent, message});
        result = 2;
        progress("Set up announcer");
        return true;
    }
    if (def.liveResultsBoard) {
        // The values are matched to the members of LiveResultsHandOff by position, so their order
        // must follow the struct. The last one starts as N zero bytes, one for each record number
        // from 0 to N - 1.
        LiveResultsHandOff board{def,
                                 def.fullScreen,
                                 def.scrollSize,
                                 def.scrollSpeed,
                                 def.scrollDelay,
                                 def.liveResultsWindow,
                                 def.liveResultsLogo,
                                 def.liveResultsMessage,
                                 prt.fontSize,
                                 std::vector<uint8_t>(static_cast<size_t>(N), 0)};
        for (int r : records) {
            // A record number outside the vector is skipped. With N = 6, records 2 and 5 give 0 0
            // 1 0 0 1.
            if (r >= 0 && r < N) board.selected[static_cast<size_t>(r)] = 1;
        }
        runner.host().openLiveResults(board);
        result = 2;
        progress("Set up live results");
        return true;
    }
    return false;
}
