// Eventbrite's reply listing the organizations of a token's account.

#include "fuzz_support.h"

#include "online/token_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    (void)parseEventbriteOrganizations(qvfuzz::textOf(data, size));
    return 0;
}
