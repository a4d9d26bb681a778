/*
 * Builds and posts the participant requests for the RunSignUp family and RTRT, and reads their
 * replies into plain structures. Each post function checks for a session, puts its credentials in
 * the URL and hands back the raw body; the parse functions work on that text alone and need no
 * client. Both parsers keep ids in upload order and stop at the first unusable one, because
 * callers match ids to rows by position. The posts clear the reply first, so a failed request
 * leaves it empty.
 */
#include "online/uploads/participant_upload.h"

#include "core/json_number.h"
#include "core/json_text.h"
#include "core/online_session.h"
#include "core/url_encoding.h"
#include "online/clients/race_lists.h"

#include <cctype>

namespace {

// The limit of 19 digits keeps std::stoull from throwing in the caller: every 19-digit number fits
// in 64 unsigned bits, while some with 20 digits do not.
bool allDigits(const std::string& text) {
    if (text.empty() || text.size() > 19) return false;
    for (unsigned char c : text)
        if (!std::isdigit(c)) return false;
    return true;
}

std::string memberText(const Json::Value& v) {
    if (v.isString()) return v.asString();
    if (const auto n = jsonNumber<long long>(v)) return std::to_string(*n);
    // Catches whole numbers too large for a signed 64-bit value.
    if (const auto n = jsonNumber<unsigned long long>(v)) return std::to_string(*n);
    if (v.isNull()) return {};
    return compactJsonText(v);
}

}  // namespace

RegistrationUploadReply parseRegistrationUploadReply(std::string_view text) {
    RegistrationUploadReply out;
    Json::Value root;
    if (!parseJsonString(text, root) || !root.isObject()) return out;
    const Json::Value& participants = root["participants"];
    // Checked before "error", so a reply with both members counts as accepted.
    if (!participants.isNull()) {
        out.kind = RegistrationUploadReply::Kind::Accepted;
        // A "participants" value that is no array still means accepted, with a count of 0 and no
        // ids.
        if (!participants.isArray()) return out;
        out.accepted = static_cast<int>(participants.size());
        // Stopping at a bad id, instead of skipping it, keeps ids[i] the id of uploaded row i.
        // With four elements and the third unusable, accepted is 4 and ids holds two.
        for (const Json::Value& p : participants) {
            const Json::Value& id = p.isObject() ? p["registration_id"] : Json::Value::nullSingleton();
            std::string value;
            // Text ids go through a number as well, so "00123" and 123 both come out as "123".
            if (const auto n = jsonNumber<unsigned long long>(id)) value = std::to_string(*n);
            else if (id.isString() && allDigits(id.asString())) value = std::to_string(std::stoull(id.asString()));
            else break;
            out.ids.push_back(value);
        }
        return out;
    }
    const Json::Value& error = root["error"];
    if (error.isNull()) return out;
    // Refused holds until at least one usable row is found below, so Rejected always comes with a
    // non-empty list.
    out.kind = RegistrationUploadReply::Kind::Refused;
    if (!error.isObject()) return out;
    out.errorMessage = memberText(error["error_msg"]);
    const Json::Value& details = error["error_details"];
    const Json::Value& code = error["error_code"];
    // A numeric code of 0 means no code, and the row details are then ignored; a code of another
    // type counts unless it is null.
    const bool coded = code.isNumeric() ? jsonNumber<double>(code).value_or(0) != 0 : !code.isNull();
    if (!coded || !details.isArray()) return out;
    for (const Json::Value& d : details) {
        const std::optional<long long> row = d.isObject() ? jsonNumber<long long>(d["error_row"]) : std::nullopt;
        // The range is checked before the value is narrowed to int. Details without a usable row
        // number are dropped, as they could not be tied to an uploaded row.
        if (!row || *row < 0 || *row > 1000000) continue;
        out.rejected.push_back({static_cast<int>(*row), memberText(d["error_msg"])});
    }
    if (!out.rejected.empty()) out.kind = RegistrationUploadReply::Kind::Rejected;
    return out;
}

RtrtUploadReply parseRtrtUploadReply(std::string_view text) {
    RtrtUploadReply out;
    Json::Value root;
    if (!parseJsonString(text, root) || !root.isObject()) return out;
    if (!root["error"].isNull()) {
        out.refused = true;
        return out;
    }
    // Only "msg" supplies a text for the user; a reply refused through "error" leaves the message
    // empty.
    if (!root["msg"].isNull()) {
        out.refused = true;
        out.message = memberText(root["msg"]);
        return out;
    }
    const Json::Value& info = root["info"];
    if (!info.isObject()) return out;
    const Json::Value& affected = info["records_affected"];
    if (!affected.isArray()) return out;
    for (const Json::Value& r : affected) {
        const Json::Value& key = r.isObject() ? r["key_val"] : Json::Value::nullSingleton();
        // A gap ends the list, since the caller writes profileIds[i] into row i and skipping one
        // would shift the later ids onto the wrong records.
        if (key.isNull()) break;
        out.profileIds.push_back(memberText(key));
    }
    return out;
}

std::string participantsUploadBody(const std::string& raceId, const std::string& eventId, bool json,
                                   const std::string& document) {
    // The document must be encoded because an '&' inside a name would otherwise end the form value
    // early.
    return "race_id=" + urlEncode(raceId) + "&event_id=" + urlEncode(eventId) +
           "&request_format=" + (json ? "json" : "csv") + "&request=" + urlEncode(document);
}

OnlineStatus postParticipants(ServiceClient& client, const std::string& raceId, const std::string& eventId,
                              bool json, const std::string& document, std::string& reply) {
    reply.clear();
    const ServiceClient::Session session = client.session();
    if (session.key.empty()) return OnlineStatus::NotSignedIn;
    platform::HttpRequest request;
    request.method = "POST";
    request.url = client.serviceUrl("race/" + percentEncode(raceId) + "/participants/?tmp_key=" +
                                    urlEncode(session.key) + "&tmp_secret=" + urlEncode(session.secret) +
                                    "&format=json");
    request.carriesSecret = true;
    request.headers = {"Content-Type: application/x-www-form-urlencoded"};
    request.body = participantsUploadBody(raceId, eventId, json, document);
    platform::HttpReply answer;
    const OnlineStatus sent = client.request(request, answer, "postParticipants");
    if (sent == OnlineStatus::Ok) reply = std::move(answer.body);
    return sent;
}

OnlineStatus postRtrtProfiles(ServiceClient& client, const std::string& eventName, const std::string& jobQuery,
                              const std::string& document, std::string& reply) {
    reply.clear();
    // The RTRT session comes from the shared token and app id, not from client.session() as in
    // postParticipants.
    if (rtrtSessionToken.empty()) return OnlineStatus::NotSignedIn;
    platform::HttpRequest request;
    request.method = "POST";
    // The job query follows the '?' directly, so its leading '&' is dropped: "&jobtype=a" becomes
    // "jobtype=a". It is already in query form and is not encoded again.
    request.url = client.serviceUrl("admin/events/" + percentEncode(eventName) + "/profiles?" + jobQuery.substr(jobQuery.starts_with('&') ? 1 : 0) +
                                    "&appid=" + urlEncode(rtrtSessionAppId) + "&token=" + urlEncode(rtrtSessionToken));
    request.carriesSecret = true;
    request.headers = {"Content-Type: application/json"};
    // The document is inserted as it stands, so it has to be valid JSON already.
    request.body = "{\"list\":" + document + "}";
    platform::HttpReply answer;
    const OnlineStatus sent = client.request(request, answer, "postRtrtProfiles");
    if (sent == OnlineStatus::Ok) reply = std::move(answer.body);
    return sent;
}
