// The Active results service's reply to an event created or changed, and the page of a saved
// event record.

#include "fuzz_support.h"

#include "online/clients/active_works_events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    const std::string_view text = qvfuzz::textOf(data, size);
    const ActiveEventReply reply = readActiveEventReply(text);
    (void)activeEventPage(reply.event, reply.event, "https://results.active.test/");
    return 0;
}
