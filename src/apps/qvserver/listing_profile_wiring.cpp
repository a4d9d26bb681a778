// What listing runs keep in and read from the race's online profile: SYNC TO RACE.INI's
// registration ids, the registration ids of a results document's rows, the race's results
// platform and the TFRRS meet of a meet document.

#include "apps/qvserver/server_listing_outputs.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "listing/listing_online_hooks.h"
#include "online/frontend/race_persistent_agent.h"
#include "online/online_profile.h"
#include "online/online_race_choice.h"

void ServerEngineOutputs::storeRegistrationIds(const std::vector<std::string>& ids) {
    Json::Value texts(Json::arrayValue);
    for (const std::string& id : ids) texts.append(id);
    ::registrationIds().assign(texts);
    if (!saveRaceProfile())
        logWrite(1, QV_HERE, __LINE__, "race.ini could not be written");
}

std::vector<std::string> ServerEngineOutputs::registrationIds() {
    const ProfileTexts& held = ::registrationIds();
    std::vector<std::string> ids(static_cast<size_t>(held.size()));
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = held.get(static_cast<int>(i));
    return ids;
}

bool ServerEngineOutputs::storeResultsPlatform() {
    RacePersistentAgent* store = RacePersistentAgent::GetInstance();
    return store != nullptr && store->SetResultsPlatform(currentOnlinePlatform());
}

std::string ServerEngineOutputs::tfrrsMeetId() {
    // The meet chosen in the TFRRS pop-up.
    const std::vector<OnlineRace> meets = readChosenRace(OnlineService::Tfrrs);
    return meets.empty() ? std::string() : meets.front().id;
}
