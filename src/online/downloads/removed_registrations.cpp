#include "online/downloads/removed_registrations.h"

#include "core/debug_log.h"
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

std::vector<RemovedRegistration> readRemovedRegistrations(std::string_view reply) {
    std::vector<RemovedRegistration> out;
    Json::Value root;
    if (!parseJsonString(reply, root)) return out;
    // One event's block, as the service documents its reply, or a list of them.
    Json::Value blocks(Json::arrayValue);
    if (root.isObject()) blocks.append(root);
    else if (root.isArray()) blocks = root;
    for (const Json::Value& block : blocks) {
        if (!block.isObject() || !block["event"].isObject()) continue;
        const Json::Value& participants =
            block["event"].isMember("participants") ? block["event"]["participants"] : block["participants"];
        if (!participants.isArray()) continue;
        for (const Json::Value& p : participants) {
            if (!p.isObject() || !jsonInteger(p["registration_id"])) continue;
            RemovedRegistration removed;
            removed.registrationId = std::to_string(*jsonInteger(p["registration_id"]));
            if (p["removed_reason"].isString()) removed.reason = p["removed_reason"].asString();
            if (const auto id = jsonInteger(p["new_registration_id"])) removed.newRegistrationId = std::to_string(*id);
            out.push_back(std::move(removed));
        }
    }
    return out;
}

std::string removedRegistrationsPath(const ParticipantDownload& run, const ServiceClient::Session& session, int page) {
    if (!isDecimalId(run.raceId) || page < 1) return {};
    std::string ids;
    for (const std::string& id : run.removedEventIds.empty() ? run.eventIds : run.removedEventIds) {
        if (!isDecimalId(id)) return {};
        if (!ids.empty()) ids += ',';
        ids += id;
    }
    return "race/" + run.raceId + "/removed-participants/?tmp_key=" + urlEncode(session.key) +
           "&tmp_secret=" + urlEncode(session.secret) + "&race_id=" + run.raceId + "&event_id=" + ids +
           "&modified_after_timestamp=" + std::to_string(static_cast<long long>(run.stamp) + 1) +
           "&results_per_page=" + std::to_string(kRemovedPageSize) + "&page=" + std::to_string(page) + "&format=json";
}

namespace {

// Marks the page's withdrawn registrations deleted and gives transferred ones their new id.
bool applyRemovedPage(const std::vector<RemovedRegistration>& removed, FieldDef* idField, DownloadedRecords& records,
                      int regSystem) {
    for (const RemovedRegistration& r : removed) {
        if (r.reason.empty()) continue;
        const std::string key = idField ? searchKeyOf(*idField, r.registrationId, regSystem) : std::string();
        const int record = records.find(idField, key, r.registrationId);
        if (record < 0) continue;
        std::string image;
        if (!records.read(record, image)) continue;
        std::string newId;
        if (r.reason == "transferred") {
            if (r.newRegistrationId.empty()) continue;
            newId = r.newRegistrationId;
            if (idField) {
                std::string value = formatFieldValue(*idField, newId, regSystem);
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

// Removed participants are paged like the others; this many pages at most.
constexpr int kMaxRemovedPages = 1000;

}  // namespace

bool applyRemovedRegistrations(ServiceClient& client, const ParticipantDownload& run, FieldDef* idField,
                               DownloadedRecords& records, int regSystem) {
    for (int page = 1; page <= kMaxRemovedPages; ++page) {
        const std::string path = removedRegistrationsPath(run, client.session(), page);
        if (path.empty()) return true;
        platform::HttpRequest request;
        request.url = client.serviceUrl(path);
        request.carriesSecret = true;
        platform::HttpReply reply;
        if (client.request(request, reply, "applyRemovedRegistrations") != OnlineStatus::Ok) return true;
        const std::vector<RemovedRegistration> removed = readRemovedRegistrations(reply.body);
        reply.body.clear();
        if (!applyRemovedPage(removed, idField, records, regSystem)) return false;
        if (static_cast<int>(removed.size()) < kRemovedPageSize) break;
    }
    return true;
}
