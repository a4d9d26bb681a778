// RunSignUp's replies to a results chunk or a clear: accepted, refused, or the set gone.

#include "fuzz_support.h"

#include "online/uploads/results_upload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    (void)parseResultsUploadReply(qvfuzz::textOf(data, size));
    return 0;
}
