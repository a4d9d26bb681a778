// The replies of the participant uploads: the first byte chooses RunSignUp's participants
// reply (even) or RTRT's profiles reply (odd); the rest is the reply.

#include "fuzz_support.h"

#include "online/uploads/participant_upload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    if (size == 0) return 0;
    const std::string_view text = qvfuzz::textOf(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        const RegistrationUploadReply reply = parseRegistrationUploadReply(text);
        for (const auto& row : reply.rejected)
            if (row.row < 0) __builtin_trap();
    } else {
        (void)parseRtrtUploadReply(text);
    }
    return 0;
}
