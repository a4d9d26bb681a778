// Eventbrite's reply listing the organizations of a token's account, and the pagination
// object that every Eventbrite list carries.

#include "fuzz_support.h"

#include "core/json_text.h"
#include "online/clients/eventbrite_pagination.h"
#include "online/clients/token_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    const std::string_view text = qvfuzz::textOf(data, size);
    (void)parseEventbriteOrganizations(text);
    Json::Value root;
    if (parseJsonString(text, root))
        if (const std::optional<EventbritePaging> paging = eventbritePaging(root)) (void)eventbriteNextPageQuery(*paging);
    return 0;
}
