#include "online/clients/eventbrite_pagination.h"

#include "online/downloads/participant_json.h"
#include "core/url_encoding.h"

std::optional<EventbritePaging> eventbritePaging(const Json::Value& reply) {
    if (!reply.isObject() || !reply["pagination"].isObject()) return std::nullopt;
    const Json::Value& pagination = reply["pagination"];
    EventbritePaging out;
    if (pagination["continuation"].isString()) out.continuation = pagination["continuation"].asString();
    const std::optional<long long> number = jsonInteger(pagination["page_number"]);
    const std::optional<long long> count = jsonInteger(pagination["page_count"]);
    if (pagination["has_more_items"].isBool()) out.more = pagination["has_more_items"].asBool();
    else if (number && count) out.more = *number < *count;
    if (number && *number >= 1 && *number < 1000000) out.nextPage = static_cast<int>(*number) + 1;
    // Without a token or a page number there is no way to ask for what follows.
    if (out.continuation.empty() && out.nextPage == 0) out.more = false;
    return out;
}

std::string eventbriteNextPageQuery(const EventbritePaging& paging) {
    if (!paging.more) return {};
    if (!paging.continuation.empty()) return "continuation=" + urlEncode(paging.continuation);
    return "page=" + std::to_string(paging.nextPage);
}
