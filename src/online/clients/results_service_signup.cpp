#include "online/clients/results_service_signup.h"

#include "core/json_number.h"
#include "core/json_text.h"
#include "core/url_encoding.h"
#include "core/message_boxes.h"
#include "online/clients/service_keys.h"

#include <cstdio>
#include <memory>

namespace {

std::string member(const Json::Value& record, const char* name) {
    const Json::Value& v = record.isObject() ? record[name] : Json::Value::nullSingleton();
    return v.isString() ? v.asString() : std::string();
}

}  // namespace

std::string newUserForm(const Json::Value& record) {
    auto field = [&](const char* key, const char* name) { return std::string(key) + urlEncode(member(record, name)); };
    std::string form = field("first_name=", "first_name") + field("&last_name=", "last_name") +
                       field("&email=", "login") + field("&password=", "password") + field("&gender=", "gender") +
                       field("&dob=", "dob") + field("&phone=", "phone") + field("&address1=", "address") +
                       field("&city=", "city");
    int month = 0, day = 0, year = 0;
    char rest = 0;
    if (std::sscanf(member(record, "dob").c_str(), "%d/%d/%d%c", &month, &day, &year, &rest) == 3 && month >= 1 &&
        month <= 12 && day >= 1 && day <= 31 && year >= 0 && year <= 9999) {
        char iso[16];
        std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", year, month, day);
        form += std::string("&dob=") + iso;
    }
    return form + field("&state=", "state") + field("&country=", "country") + field("&zipcode=", "zip");
}

SignUpOutcome readSignUpReply(std::string_view text) {
    SignUpOutcome out;
    Json::Value reply;
    if (!parseJson(text, reply) || !reply.isObject()) return out;
    out.kind = SignUpOutcome::Kind::Refused;
    out.shown = reply.toStyledString();
    // Success is decided by the members, never by a word of the text.
    if (reply.isMember("error") && !reply["error"].isNull()) return out;
    const Json::Value& user = reply["user"];
    const std::optional<long long> id = user.isObject() ? jsonNumber<long long>(user["user_id"]) : std::nullopt;
    if (!id) return out;
    out.kind = SignUpOutcome::Kind::Created;
    out.userId = *id;
    out.shown.clear();
    return out;
}

SignUpOutcome createUser(ServiceClient& client, const Json::Value& record, bool testSite) {
    const std::string signature = runSignUpSignature(testSite);
    if (signature.empty()) {
        infoBox("This installation has no RunSignUp API key.\nNothing was sent.");
        SignUpOutcome out;
        out.kind = SignUpOutcome::Kind::KeyMissing;
        return out;
    }
    platform::HttpRequest request;
    request.carriesSecret = true;
    request.method = "POST";
    request.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    request.url = client.serviceUrl("user/?format=json&protected_api_signature=" + urlEncode(signature));
    request.body = newUserForm(record);
    platform::HttpReply reply;
    if (client.request(request, reply, "createUser") != OnlineStatus::Ok) return {};
    return readSignUpReply(reply.body);
}
