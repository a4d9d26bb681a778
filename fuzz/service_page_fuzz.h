#pragma once
// One service's participant page read, each participant converted into online names and
// texts, and its text stamp read and bounded as a run keeps it.

#include "fuzz_support.h"

#include "online/downloads/participant_json.h"
#include "online/downloads/service_participant_pages.h"
#include "online/downloads/text_stamps.h"

namespace qvfuzz {

inline int readServicePageOf(OnlineService service, const uint8_t* data, size_t size) {
    initOnce();
    const ServicePage page = readServicePage(service, textOf(data, size));
    size_t stored = page.marker.size() + page.message.size() + page.notice.size();
    const OnlineServiceInfo& info = onlineServiceInfo(service);
    TextStampBound stamps;
    for (const Json::Value& participant : page.participants) {
        (void)processJsonTree("", participant, downloadRegSystem(service),
                              [&](const std::string& name, const std::string& text) {
                                  stored += name.size() + text.size();
                                  return true;
                              });
        const Json::Value& stamp =
            participant.isObject() ? participant[info.stampMember] : Json::Value::nullSingleton();
        const std::string id = participant.isObject() ? pageValueText(participant[participantIdKey(service)]) : "";
        if (info.stamp == ServiceStamp::Text && stamp.isString())
            (void)stamps.note(id, stamp.asString(), {1790000000, true});
    }
    stored += stamps.kept(1790000000, "2026-10-01 08:00:00").size();
    return stored == static_cast<size_t>(-1);
}

}  // namespace qvfuzz
