// A live upload's results document split into the requests it goes as: one, or a header
// request and chunks of 500 rows.

#include "fuzz_support.h"

#include "online/uploads/live_results_upload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    (void)liveResultsRequests(qvfuzz::textOf(data, size));
    return 0;
}
