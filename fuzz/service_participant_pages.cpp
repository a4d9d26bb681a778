// A participant page of ActiveWorks, Eventbrite, GetMeRegistered, ESEO or Pellmark (the
// first byte chooses the service), and each participant's conversion into names and texts.

#include "fuzz_support.h"

#include "online/participant_json.h"
#include "online/service_participant_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    if (size == 0) return 0;
    static const OnlineService services[] = {OnlineService::ActiveWorks, OnlineService::Eventbrite,
                                             OnlineService::GetMeRegistered, OnlineService::Eseo,
                                             OnlineService::Pellmark};
    const OnlineService service = services[static_cast<uint8_t>(data[0] - '0') % 5];  // seeds: '0' to '4'
    const ServicePage page = readServicePage(service, qvfuzz::textOf(data + 1, size - 1));
    size_t stored = page.message.size() + page.notice.size();
    if (page.participants.isArray())
        for (const Json::Value& participant : page.participants)
            (void)processJsonTree("", participant, 2, [&](const std::string& name, const std::string& text) {
                stored += name.size() + text.size();
                return true;
            });
    return stored == static_cast<size_t>(-1);
}
