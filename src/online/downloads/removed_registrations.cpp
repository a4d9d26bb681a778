/*
 * Pages through the registrations a service reports as removed or transferred and applies each
 * page to the downloaded records before asking for the next. applyRemovedRegistrations drives the
 * loop: removedRegistrationsPath builds the request, readRemovedRegistrations turns the reply into
 * a RemovedPage, and applyRemovedPage rewrites the matching records. The registration id is the
 * paging position, so the loop depends on ascending ids and on a position that rises with each
 * page. A failure stops the pass, but records already written stay changed.
 */
#include "online/downloads/removed_registrations.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/json_number.h"
#include "core/json_text.h"
#include "core/message_boxes.h"
#include "core/url_encoding.h"
#include "online/downloads/downloaded_records.h"
#include "online/downloads/field_mapping.h"
#include "online/downloads/participant_download.h"
#include "online/downloads/participant_json.h"
#include "racedb/field_def.h"

#include <algorithm>
#include <cctype>
#include <optional>

// The page starts out as Unreadable, so each early return before the kind is set reports that.
RemovedPage readRemovedRegistrations(std::string_view reply, long long afterId) {
    RemovedPage page;
    Json::Value root;
    if (!parseJsonString(reply, root)) return page;
    if (root.isObject() && root["error"].isObject()) {
        page.kind = RemovedPage::Kind::ServiceError;
        const Json::Value& error = root["error"];
        if (const auto code = jsonNumber<int>(error["error_code"])) page.errorCode = *code;
        if (error["error_msg"].isString()) page.errorText = error["error_msg"].asString();
        return page;
    }
    // One event's block, as the service documents its reply, or a list of them; nothing
    // removed may also come as an empty object or list.
    Json::Value blocks(Json::arrayValue);
    if (root.isObject() && root.isMember("event")) blocks.append(root);
    else if (root.isArray()) blocks = root;
    else if (!(root.isObject() && root.empty())) return page;
    page.kind = RemovedPage::Kind::Participants;
    // Each event block has its own last id, and the next page must start after the least of them.
    // With blocks ending at 40 and 70 it starts after 40; starting after 70 could pass over ids of
    // the first event.
    std::optional<long long> least;
    for (const Json::Value& block : blocks) {
        if (!block.isObject() || !block["event"].isObject()) {
            page.kind = RemovedPage::Kind::Unreadable;
            return page;
        }
        const Json::Value& participants =
            block["event"].isMember("participants") ? block["event"]["participants"] : block["participants"];
        if (!participants.isArray()) continue;
        // Counts entries without a readable id too, because the caller compares this number with
        // the page size to see whether another page follows.
        page.participants += static_cast<int>(participants.size());
        long long last = afterId;
        for (const Json::Value& p : participants) {
            const std::optional<long long> id = p.isObject() ? jsonInteger(p["registration_id"]) : std::nullopt;
            if (!id) continue;
            // A repeated id counts as out of order, as does one not above the page's start.
            if (*id <= last) page.ordered = false;
            last = *id;
            RemovedRegistration removed;
            removed.registrationId = std::to_string(*id);
            if (p["removed_reason"].isString()) removed.reason = p["removed_reason"].asString();
            if (const auto newId = jsonInteger(p["new_registration_id"]))
                removed.newRegistrationId = std::to_string(*newId);
            page.removed.push_back(std::move(removed));
        }
        // A block that did not get beyond the page's start has no say in where the next one
        // begins.
        if (last > afterId && (!least || last < *least)) least = last;
    }
    // 0 means that no block moved forward. The caller must not page on from it, since 0 asks for
    // the first page again.
    page.lastId = least.value_or(0);
    return page;
}

std::string removedRegistrationsPath(const ParticipantDownload& run, const ServiceClient::Session& session,
                                     long long afterId) {
    // The ids go into the path unencoded, so anything but a decimal number gives an empty path,
    // which the caller treats as a failure.
    if (!isDecimalId(run.raceId) || afterId < 0) return {};
    std::string ids;
    for (const std::string& id : run.removedEventIds.empty() ? run.eventIds : run.removedEventIds) {
        if (!isDecimalId(id)) return {};
        if (!ids.empty()) ids += ',';
        ids += id;
    }
    std::string path = "race/" + run.raceId + "/removed-participants/?tmp_key=" + urlEncode(session.key) +
                       "&tmp_secret=" + urlEncode(session.secret) + "&race_id=" + run.raceId + "&event_id=" + ids +
                       "&modified_after_timestamp=" + std::to_string(static_cast<long long>(run.stamp) + 1) +
                       "&results_per_page=" + std::to_string(kRemovedPageSize) +
                       "&sort=" + urlEncode("registration_id ASC");
    // Left out for the first page.
    if (afterId > 0) path += "&after_registration_id=" + std::to_string(afterId);
    return path + "&format=json";
}

namespace {

// Marks the page's withdrawn registrations deleted and gives transferred ones their new id.
bool applyRemovedPage(const std::vector<RemovedRegistration>& removed, FieldDef* idField, DownloadedRecords& records,
                      int regSystem) {
    for (const RemovedRegistration& r : removed) {
        // An entry without a reason changes nothing: neither a removal nor a transfer can be told
        // from it.
        if (r.reason.empty()) continue;
        const std::string key = idField ? searchKeyOf(*idField, r.registrationId, regSystem) : std::string();
        const int record = records.find(idField, key, r.registrationId);
        if (record < 0) continue;
        std::string image;
        if (!records.read(record, image)) continue;
        std::string newId;
        if (r.reason == "transferred") {
            // A transfer without its new id leaves the record as it was.
            if (r.newRegistrationId.empty()) continue;
            newId = r.newRegistrationId;
            if (idField) {
                std::string value = formatFieldValue(*idField, newId, regSystem);
                // Padded or cut to the field's length so that the replacement keeps the image's
                // size and the fields behind it stay in place. In a field of 8, "12345" is
                // followed by three blanks.
                value.resize(static_cast<size_t>(idField->length), ' ');
                image.replace(static_cast<size_t>(idField->offset), value.size(), value);
            }
        } else {
            image[0] = '\\';  // deleted: its slot is free
        }
        if (records.write(record, image, newId) != RecordStatus::Ok) {
            infoBox("Problem writing the downloaded registrations.\nRegistrations downloaded: %d", 0);
            return false;
        }
        DebugLog("applyRemovedRegistrations: record %d %s", record, r.reason.c_str());
    }
    return true;
}

// Logs the failure, shows it to the user and returns it, so callers must not show it again.
RemovedPass passFailed(std::string failure) {
    logWrite(LOG_ERROR, QV_HERE, __LINE__, "The removed registrations were not read: " + failure);
    infoBox("The removed registrations could not be read:\n%s\nNothing was downloaded; the next download asks again.",
            failure.c_str());
    return RemovedPass{false, std::move(failure)};
}

}  // namespace

RemovedPass applyRemovedRegistrations(ServiceClient& client, const ParticipantDownload& run, FieldDef* idField,
                                      DownloadedRecords& records, int regSystem, RunClock& clock,
                                      ExpiredSessions& expired) {
    const std::string name = onlineServiceInfo(client.service()).name;
    long long afterId = 0;
    for (;;) {
        // Built anew each round, so a retry after signing in again uses the client's current
        // session.
        const std::string path = removedRegistrationsPath(run, client.session(), afterId);
        if (path.empty()) return passFailed("the race or an event has no id the service takes");
        platform::HttpRequest request;
        request.url = client.serviceUrl(path);
        // The address holds the session's key and secret.
        request.carriesSecret = true;
        platform::HttpReply reply;
        const OnlineStatus sent = client.request(request, reply, "applyRemovedRegistrations");
        if (sent != OnlineStatus::Ok) return passFailed(requestFailureText(client.service(), sent, reply));
        clock.note(reply);
        const RemovedPage page = readRemovedRegistrations(reply.body, afterId);
        // The page holds its own copies of the texts, so the body is no longer needed.
        reply.body.clear();
        if (page.kind == RemovedPage::Kind::ServiceError && page.errorCode == 6) {
            std::string failure;
            if (!signInAgain(client, expired, failure)) return passFailed(failure);
            continue;  // the same page again
        }
        if (page.kind == RemovedPage::Kind::ServiceError) return passFailed(name + " refused: " + page.errorText);
        if (page.kind == RemovedPage::Kind::Unreadable) return passFailed(name + "'s reply was not its list of them");
        // Only a full page needs a sound position, as a shorter one is the last. Because lastId is
        // either 0 or above afterId, passing this check means the position rises and the loop
        // cannot ask for the same page forever.
        if (page.participants >= kRemovedPageSize && (!page.ordered || page.lastId == 0))
            return passFailed(name + "'s list was not in registration order");
        // The session worked for this page, so the count of expiries in a row starts over.
        expired.inARow = 0;
        if (!applyRemovedPage(page.removed, idField, records, regSystem)) {
            // Returned without passFailed because applyRemovedPage has already shown a box.
            RemovedPass out;
            out.failure = "a removed registration's record could not be written";
            return out;
        }
        // A total of exactly 500 takes a second request, which comes back empty and ends the pass.
        if (page.participants < kRemovedPageSize) return RemovedPass{true, {}};
        afterId = page.lastId;
    }
}
