// The reply of RunSignUp's switch-participant-events request.

#include "fuzz_support.h"

#include "online/clients/runsignup_change_event.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    (void)changeEventReplyId(qvfuzz::textOf(data, size));
    return 0;
}
