#pragma once
// One service's participant page read, each participant converted into online names and texts.

#include "fuzz_support.h"

#include "online/downloads/participant_json.h"
#include "online/downloads/service_participant_pages.h"

namespace qvfuzz {

inline int readServicePageOf(OnlineService service, const uint8_t* data, size_t size) {
    initOnce();
    const ServicePage page = readServicePage(service, textOf(data, size));
    size_t stored = page.marker.size() + page.message.size() + page.notice.size();
    for (const Json::Value& participant : page.participants)
        (void)processJsonTree("", participant, downloadRegSystem(service),
                              [&](const std::string& name, const std::string& text) {
                                  stored += name.size() + text.size();
                                  return true;
                              });
    return stored == static_cast<size_t>(-1);
}

}  // namespace qvfuzz
