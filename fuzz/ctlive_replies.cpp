// ChronoTrack Live's JSON replies: an event-list page, the chosen event, its races and entry
// columns, and the replies of a registration upload and its job.

#include "fuzz_support.h"

#include "online/downloads/ctlive_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    const std::string text(qvfuzz::textOf(data, size));
    std::vector<OnlineEvent> events;
    (void)readCTLiveEventPage(text, events);
    sortCTLiveEvents(events);
    std::string id, name, date;
    (void)readCTLiveEvent(text, id, name, date);
    std::vector<CTLiveRace> races;
    (void)readCTLiveRaces(text, races);
    std::vector<CTLiveColumn> columns;
    (void)readCTLiveColumns(text, columns);
    const CTLiveUploadReply reply = readCTLiveUploadReply(text);
    return ctLiveReplyRefused(text) && reply.entries.size() == static_cast<size_t>(-1) && ctLivePageCount(text) < 0;
}
