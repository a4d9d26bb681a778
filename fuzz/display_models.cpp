// The announcer's and the live-results board's models over the definition a listing's
// statements give (as a run hands it over): look-ups, following an event, the blocks of every
// runner, and the board's ticks, lines, paging and bib search. The listing is not run.

#include "fuzz_support.h"

#include "core/line_list.h"
#include "listing/announcer_model.h"
#include "listing/display_hand_offs.h"
#include "listing/header_interpreter.h"
#include "listing/listing_def.h"
#include "listing/listing_runner.h"
#include "listing/live_board_model.h"
#include "listing/prt_ctl.h"
#include "racedb/database_state.h"
#include "racedb/results_store.h"

#include <strings.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text = qvfuzz::textOf(data, size);
    // SLEEP waits as long as the listing asks.
    for (size_t i = 0; i + 5 <= text.size(); ++i)
        if (strncasecmp(text.data() + i, "SLEEP", 5) == 0) return 0;
    qvfuzz::Race race;
    if (!race.open()) return 0;
    race.addEvents();
    EventResults* fiveK = race.event("5K");
    for (int r = 1; r <= 5 && fiveK; ++r) {
        (void)fiveK->setFin(r);
        (void)fiveK->setTime(100000 + 1000 * r);
    }
    LineListBuilder lines;
    int number = 0;
    for (std::string& line : qvfuzz::linesOf(text)) lines.append(std::move(line), ++number);
    ListingRunner runner(nullptr, &race.db());
    ListingDef def;
    HeaderInterpreter interpreter(runner, def, race.path("fuzz.lst"), lines.head.get());
    interpreter.readStatements();
    interpreter.finish();
    const int records = dbState().n_records;

    PrtCtl prt;
    AnnouncerSettings settings;
    settings.recordsPerPage = def.recordsPerPage;
    settings.lapsLeft = def.lapsLeft;
    settings.updateSeconds = def.announceUpdateSeconds;
    settings.useLastRead = def.announceUseLast;
    std::string message;
    for (const std::string& line : def.headerLines) message += line + "~";
    AnnouncerModel announcer(
        AnnouncerHandOff{def, prt, def.announceFlags | kAnnounceWanted, settings, def.announceEvent, message},
        race.db());
    for (const char* bib : {"1", "  3 ", "5", "99999", ""}) (void)announcer.lookUp(bib);
    for (int tick = 0; tick < 3; ++tick) (void)announcer.followTick();
    for (int r = -1; r <= records; ++r) (void)announcer.block(r);
    (void)announcer.refreshIfChanged();

    LiveResultsHandOff handOff{def,
                               def.fullScreen,
                               def.scrollSize,
                               def.scrollSpeed,
                               def.scrollDelay,
                               def.liveResultsWindow,
                               def.liveResultsLogo,
                               def.liveResultsMessage,
                               12,
                               std::vector<uint8_t>(static_cast<size_t>(std::max(records, 0)), 1)};
    LiveBoardModel board(handOff, race.db());
    for (int tick = 0; tick < 3; ++tick) {
        (void)board.tick();
        board.settle(10);
        for (int n = 0; n <= records + 2; ++n) (void)board.line(n);
        board.pageDown();
    }
    (void)board.headings();
    board.end();
    board.settle(3);
    (void)board.wheel(-240);
    std::string entry = "3";
    (void)board.search(entry);
    entry = "nobody";
    (void)board.search(entry);
    return 0;
}
