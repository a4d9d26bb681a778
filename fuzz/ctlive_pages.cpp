// A CSV page of ChronoTrack Live's entries, teams or groups.

#include "fuzz_support.h"

#include "online/downloads/ctlive_pages.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    const CTLivePage page = readCTLivePage(qvfuzz::textOf(data, size));
    // Each dropped row keeps its key, which the passes note as read.
    if (page.droppedKeys.size() != static_cast<size_t>(page.dropped)) std::abort();
    size_t fields = page.header.size();
    for (const auto& row : page.rows) fields += row.size();
    return fields == static_cast<size_t>(-1) && page.dropped < 0;
}
