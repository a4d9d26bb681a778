// The reply of RunSignUp to a new user account.

#include "fuzz_support.h"

#include "online/clients/results_service_signup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    (void)readSignUpReply(qvfuzz::textOf(data, size));
    return 0;
}
