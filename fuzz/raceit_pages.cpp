// An XML reply of the RaceIt service: the event list, a page of registrations and the race's
// event file.

#include "fuzz_support.h"

#include "online/downloads/raceit_download.h"
#include "online/downloads/raceit_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    const std::string_view text = qvfuzz::textOf(data, size);
    (void)readRaceItEvents(text);
    (void)readRaceItEventFile(text);
    const RaceItPage page = readRaceItPage(text);
    for (const RaceItRegistration& r : page.registrations)
        for (const RaceItColumn& c : r.columns) (void)raceItValue(c.value);
    return 0;
}
