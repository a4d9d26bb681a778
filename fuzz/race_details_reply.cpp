// The race-details replies (single-race files) of the online services. The first byte
// chooses the service (in the order of onlineServices()); the rest is the reply, read as the
// chosen race and written as its details box, and as RTRT's profile-fields reply.

#include "fuzz_support.h"

#include "core/json_text.h"
#include "online/online_race_choice.h"
#include "online/downloads/rtrt_field_mapping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    if (size == 0) return 0;
    const auto& services = onlineServices();
    const OnlineService service = services[data[0] % services.size()].service;
    Json::Value root;
    if (!parseJsonString(qvfuzz::textOf(data + 1, size - 1), root)) return 0;
    for (const OnlineRace& race : parseSingleRace(service, root)) (void)raceDetailsText(service, race);
    (void)rtrtProfileFields(root);
    return 0;
}
