// TFRRS's reply to a meet submission: the text shown for it and whether it was taken.

#include "fuzz_support.h"

#include "online/uploads/tfrrs_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    const std::string_view text = qvfuzz::textOf(data, size);
    (void)tfrrsReplyText(text);
    (void)tfrrsReplyAccepted(text);
    return 0;
}
