// A reply's Date and Retry-After headers: an HTTP date, or a number of seconds.

#include "fuzz_support.h"

#include "core/instants.h"
#include "online/clients/service_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    const std::string text(qvfuzz::textOf(data, size));
    const long long date = httpDateToUnix(text);
    const long long wait = retryAfterSeconds(text, 1700000000);
    return (date < -1 || wait < -1) ? 1 : 0;
}
