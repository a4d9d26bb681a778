// A page of RaceEntry's participants.

#include "service_page_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qvfuzz::readServicePageOf(OnlineService::RaceEntry, data, size);
}
