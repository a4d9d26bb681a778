/*
 * Turns a listing's columns and cells into JSON ids and rows and sends them through a signed-in
 * Xact client. The ids and the rows must be built from the same column list, because only their
 * order ties a value to its column. Sending first obtains a client, then reads the version, then
 * upserts.
 */
#include "online/uploads/xact_times_upload.h"

#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "core/registry.h"
#include "online/clients/xact_client.h"

namespace {

// Opens and closes the registry key around a single value; an unopened key gives an empty string.
std::string storedValue(const char* name) {
    std::string value;
    if (openRegKey()) {
        readRegString(name, value);
        closeRegKey();
    }
    return value;
}

}  // namespace

Json::Value xactSplitIds(const std::vector<XactTimeColumn>& columns) {
    Json::Value ids(Json::arrayValue);
    for (const XactTimeColumn& c : columns)
        if (c.time && !c.name.empty()) ids.append(c.name);
    return ids;
}

Json::Value xactTimesRow(const std::vector<XactTimeColumn>& columns, const std::vector<XactTimeCell>& cells) {
    Json::Value row(Json::arrayValue);
    for (size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
        if (columns[i].data) {
            const std::string& text = cells[i].text;
            const size_t first = text.find_first_not_of(' ');
            // A text that is empty or all blanks adds neither the text nor the null.
            if (first != std::string::npos) {
                row.append(text.substr(first));
                row.append(Json::Value());
            }
        }
        // Widened before multiplying so that a large time cannot overflow int: 12345 hundredths
        // (2:03.45) become 123450.
        if (columns[i].time) row.append(static_cast<Json::Int64>(cells[i].hundredths) * 10);
    }
    return row;
}

std::shared_ptr<XactClient> uploadingXactClient() {
    std::shared_ptr<XactClient> client = xactClient();
    // An existing client is returned as it is; only a new one signs in and then loads its event.
    if (!client) {
        client = makeXactClient();
        const std::string login = storedValue("Xact login");
        if (login.empty() || client->signIn(login, storedValue("Xact password"), true) != OnlineStatus::Ok) {
            infoBox("Not logged in. Problem.");
            return nullptr;
        }
        client->loadEvent();
    }
    return client;
}

bool uploadXactTimes(int timeType, const std::string& subevent, const Json::Value& splitIds, const Json::Value& rows) {
    std::shared_ptr<XactClient> client = uploadingXactClient();
    if (!client) return false;
    client->readVersion();
    DebugLog("uploadXactTimes: %u rows", rows.size());
    return client->upsertTimes(timeType, splitIds, rows, subevent);
}
