// A participant page of ActiveWorks, Eventbrite, GetMeRegistered, ESEO or Pellmark (the
// first byte chooses the service), and each participant's conversion into names and texts.

#include "service_page_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const OnlineService services[] = {OnlineService::ActiveWorks, OnlineService::Eventbrite,
                                             OnlineService::GetMeRegistered, OnlineService::Eseo,
                                             OnlineService::Pellmark};
    const OnlineService service = services[static_cast<uint8_t>(data[0] - '0') % 5];  // seeds: '0' to '4'
    return qvfuzz::readServicePageOf(service, data + 1, size - 1);
}
