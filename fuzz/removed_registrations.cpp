// The reply listing the registrations removed or transferred since the last download.

#include "fuzz_support.h"

#include "online/downloads/removed_registrations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    (void)readRemovedRegistrations(qvfuzz::textOf(data, size));
    (void)readRemovedRegistrations(qvfuzz::textOf(data, size), 5);
    return 0;
}
