// The Active results service's reply listing the routes of an event.

#include "fuzz_support.h"

#include "online/uploads/active_results.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    (void)findActiveRoute(qvfuzz::textOf(data, size), "Half - Marathon 2");
    return 0;
}
