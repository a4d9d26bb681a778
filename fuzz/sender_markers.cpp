// A listing's output cut at its e-mail and text-message marker lines into one message per
// marker, as the senders take it.

#include "fuzz_support.h"

#include "messaging/outgoing_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    const std::vector<std::string> lines = qvfuzz::linesOf(qvfuzz::textOf(data, size));
    (void)cutEmailBlocks(lines, "fuzz");
    (void)cutSmsBlocks(lines, "fuzz");
    return 0;
}
