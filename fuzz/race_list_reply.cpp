// The race-list replies of the online services. The first byte chooses the service (in the
// order of onlineServices()); the rest is the reply, read as the list and its selection rows.

#include "fuzz_support.h"

#include "core/json_text.h"
#include "online/online_race_choice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    if (size == 0) return 0;
    const auto& services = onlineServices();
    const OnlineService service = services[data[0] % services.size()].service;
    Json::Value root;
    if (!parseJsonString(qvfuzz::textOf(data + 1, size - 1), root)) return 0;
    const std::vector<OnlineRace> races = parseRaceList(service, root);
    const std::vector<OnlineRaceRow> rows = raceSelectionRows(service, races, (data[0] & 0x80) != 0, 0);
    for (const OnlineRaceRow& row : rows) (void)raceOfRow(races, row);
    return 0;
}
