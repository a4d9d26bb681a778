/*
 * Turns one message and one phone number into an HTTP request in the chosen gateway's own format,
 * sends it and reduces the answer to a SendOutcome. The constructor loads the account and then
 * picks the gateway and its address. For each message sendSMS first asks problem() whether the
 * set-up is complete, cuts the number down to digits, has request() build the call, and then
 * judges the reply by transport, by HTTP status and, for BulkSMS and SendinBlue, by its body.
 * Sending is const and only reads what construction stored.
 */
#include "messaging/sms_api.h"

#include "core/debug_log.h"
#include "core/json_text.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/url_encoding.h"
#include "core/version.h"
#include "platform/text_encoding.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// The rows are not in SmsProvider order (SendinBlue, 4, stands before BulkSMS, 3), so
// kSmsUrlValues must be indexed with kind and not with a row's position.
struct Gateway {
    const char* name;
    SmsProvider kind;
    // Appended to an address that has lost its trailing slashes, so it must begin with one.
    // Twilio's also ends with one, because request() goes on with "Accounts/".
    const char* path;
};

// In the order SMS PROVIDER is compared with.
constexpr Gateway kGateways[] = {
    {"UpCellText", SMS_UPCELLTEXT, "/sms.gateway"},
    {"TextingForward", SMS_TEXTINGFORWARD, "/pls/text/api_tadpole_sendsms"},
    {"TwiLio", SMS_TWILIO, "/2010-04-01/"},
    {"SendinBlue", SMS_SENDINBLUE, "/v2.0/sms"},
    {"BULKSMS", SMS_BULKSMS, "/eapi/submission/send_sms/2/2.0"},
};

bool sameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, so characters above 127 have to
               // pass through unsigned char where char is signed.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A registry that does not open gives an empty string, the same as a value of blanks only; callers
// treat both as not set.
std::string readSetting(const char* name) {
    std::string value;
    if (openRegKey()) {
        readRegString(name, value);
        closeRegKey();
    }
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
}

std::string bulkSmsConfigUrl() {
    std::ifstream in(kSmsConfigFile, std::ios::binary);
    if (!in) return {};
    Json::Value config;
    // The isObject test has to come before ["url"], since JsonCpp does not allow a key lookup on
    // an array or a string. A missing key gives a null value, which isString turns down.
    if (!parseJsonWin1252(in, config) || !config.isObject() || !config["url"].isString()) return {};
    return config["url"].asString();
}

// Ends at the first CR or LF and at 255 bytes at most. Without a line break the search gives npos
// and substr takes the whole text.
std::string firstLine(const std::string& text) {
    std::string line = text.substr(0, text.find_first_of("\r\n"));
    if (line.size() > 255) line.resize(255);
    return line;
}

}  // namespace

std::string hexEncode16(std::string_view text) {
    std::string out;
    char buffer[8];
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        char32_t unit = platform::win1252ToCodePoint(byte);
        // Windows-1252 "A" gives 0041 and the euro sign, byte 80 hex, gives 20AC. When the
        // conversion returns 0 the byte's own value is written, so the output is four digits for
        // every input character.
        std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(unit ? unit : byte));
        out += buffer;
    }
    return out;
}

std::vector<std::string> smsFormHeader() {
    return {"User-Agent: Quoravel/" + getVersionString(), "Content-Type: application/x-www-form-urlencoded"};
}

SMSAPI::SMSAPI() {
    readLogin();
    selectProvider();
}

bool SMSAPI::readLogin() {
    login_ = readSetting(kSmsLoginValue);
    password_ = readSetting(kSmsPasswordValue);
    apiKey_ = readSetting(kSmsApiKeyValue);
    if (apiKey_.empty()) apiKey_ = Settings.smsApiKey;
    fromPhone_ = Settings.smsFromPhone;
    return !login_.empty();
}

bool SMSAPI::selectProvider() {
    for (const Gateway& gateway : kGateways) {
        if (!sameNoCase(Settings.smsProvider, gateway.name)) continue;
        kind_ = gateway.kind;
        selected_ = true;
        // Kept for problem(), whose messages tell the user which setting to fill in or correct.
        addressSource_ = std::string("setting \"") + kSmsUrlValues[kind_] + "\"";
        std::string base = readSetting(kSmsUrlValues[kind_]);
        while (!base.empty() && base.back() == '/') base.pop_back();
        endpoint_ = base.empty() ? std::string() : base + gateway.path;
        if (endpoint_.empty() && kind_ == SMS_BULKSMS) {
            // The file's address is used as it stands, without the table's path.
            endpoint_ = bulkSmsConfigUrl();
            addressSource_ += std::string(" or \"url\" of ") + kSmsConfigFile;
        }
        return true;
    }
    return false;
}

// The checks run from general to particular, and the first that fails supplies the text. sendSMS
// repeats them for each message, so a caller that skipped this test still sends nothing with an
// incomplete set-up.
std::optional<std::string> SMSAPI::problem() const {
    if (!selected_) return "Unknown or no SMS provider specified";
    if (endpoint_.empty())
        return "The text-message provider's address is not set (" + addressSource_ + "): nothing was sent";
    // The request carries the account's secrets, so plain http is accepted only for a loopback
    // address.
    if (!endpoint_.starts_with("https://") && !platform::isLoopbackUrl(endpoint_))
        return "The text-message provider's address (" + addressSource_ +
               ") must begin with https://: nothing was sent";
    // SendinBlue returns before the login test because request() uses only password_ for it.
    if (kind_ == SMS_SENDINBLUE) {
        if (password_.empty()) return "Go to Online and enter your userid/password.";
        return std::nullopt;
    }
    if (login_.empty() || password_.empty())
        return std::string("The text-message login and password are not set (settings \"") + kSmsLoginValue +
               "\" and \"" + kSmsPasswordValue + "\"): nothing was sent";
    if (kind_ == SMS_TEXTINGFORWARD && apiKey_.empty())
        return std::string("The text-message API key is not set (setting \"") + kSmsApiKeyValue +
               "\" or SMS API KEY in the race's rules): nothing was sent";
    if (kind_ == SMS_TWILIO && fromPhone_.empty())
        return "SMS FROM PHONE is not set in the race's rules: nothing was sent";
    return std::nullopt;
}

// Relies on problem() having returned nullopt and on digits holding digits only, since they go
// into URLs, form bodies and JSON without encoding.
platform::HttpRequest SMSAPI::request(const std::string& message, const std::string& digits) const {
    platform::HttpRequest r;
    // Form and query values need URL encoding; SendinBlue's text goes into JSON, where percent
    // signs would arrive as part of the message.
    const std::string text = kind_ == SMS_SENDINBLUE ? message : urlEncode(message);
    switch (kind_) {
    case SMS_UPCELLTEXT:
        r.method = "GET";
        r.url = endpoint_ + "?&username=" + urlEncode(login_) + "&password=" + urlEncode(password_) +
                "&shortmessage=" + text + "&destnumber=" + digits;
        break;
    case SMS_TEXTINGFORWARD:
        r.method = "GET";
        r.url = endpoint_ + "?keyword=QUORAVEL&usercode=" + urlEncode(login_) + "&passcode=" + urlEncode(password_) +
                "&apikey=" + urlEncode(apiKey_) + "&smsto=" + digits + "&smsmsg=" + text;
        r.headers = smsFormHeader();
        break;
    case SMS_TWILIO:
        r.method = "POST";
        r.url = endpoint_ + "Accounts/" + urlEncode(login_) + "/Messages";
        // The length decides what the setting means: "+15551234567" has 12 characters and is sent
        // as From, while a messaging service SID, at 34 characters, goes out as
        // MessagingServiceSid.
        r.body = "To=" + digits + (fromPhone_.size() <= 16 ? "&From=" : "&MessagingServiceSid=") +
                 urlEncode(fromPhone_) + "&Body=" + text;
        r.headers = smsFormHeader();
        r.user = login_;
        r.password = password_;
        break;
    case SMS_BULKSMS:
        r.method = "POST";
        r.url = endpoint_;
        // The hexadecimal text and dca=16bit belong together; BulkSMS BULK text here does not use
        // the URL-encoded copy.
        r.body = "username=" + urlEncode(login_) + "&password=" + urlEncode(password_) + "&msisdn=" + digits +
                 "&dca=16bit&message=" + hexEncode16(message);
        r.headers = smsFormHeader();
        break;
    case SMS_SENDINBLUE:
        r.method = "POST";
        r.url = endpoint_;
        // JSON has to be UTF-8, so the conversion comes first; valueToQuotedString then adds the
        // surrounding quotes and escapes quotes and control characters inside.
        r.body = "{\"text\":" + Json::valueToQuotedString(platform::win1252ToUtf8(text).c_str()) + ",\"to\":\"" +
                 digits + "\",\"from\":\"Quoravel\",\"type\":\"transactional\"}";
        r.headers = {"api-key:" + password_};
        break;
    }
    return r;
}

SendOutcome SMSAPI::sendSMS(const std::string& message, const std::string& number) const {
    if (std::optional<std::string> why = problem()) return {false, *why};
    const std::string digits = phoneDigits(number);
    if (digits.size() <= 7) return {false, "the number has 7 digits or fewer"};
    DebugLog("Send a text message through %s", Settings.smsProvider.c_str());
    platform::HttpReply reply = platform::sendHttpRequest(request(message, digits));
    DebugLog("Return from send:%d", reply.accepted() ? 0 : 1);
    // The message is listed both plain and URL-encoded because an error text may quote the
    // request's address, which holds the encoded form.
    const std::vector<std::string> hidden = {digits, number, message, urlEncode(message), login_, password_, apiKey_};

    if (reply.status != platform::HttpReply::Status::Ok)
        return {false, loggableReason("The text-message provider could not be reached: " + reply.error, hidden)};
    if (!reply.accepted())
        return {false,
                loggableReason("The text-message provider refused the message (HTTP " + std::to_string(reply.code) +
                                   "): " + platform::utf8ToWin1252(firstLine(reply.body)),
                               hidden)};
    if (kind_ == SMS_BULKSMS) {
        std::string line = firstLine(reply.body);
        size_t bar = line.find('|');
        bool numbered = bar != std::string::npos && bar > 0 &&
                        std::all_of(line.begin(), line.begin() + static_cast<long>(bar),
                                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        // At most nine digits are converted, so the value stays below 1,000,000,000 and std::stol
        // cannot overflow; numbered ensures there is at least one digit. "23|text" gives 23 and
        // fails, "0|text" passes.
        if (numbered && std::stol(line.substr(0, std::min<size_t>(bar, 9))) != 0)
            return {false, loggableReason("BulkSMS error: " + line, hidden)};
    }
    if (kind_ == SMS_SENDINBLUE) {
        Json::Value answer;
        if (parseJsonString(reply.body, answer) && answer.isObject() && answer["code"].isString() &&
            answer["code"].asString() != "success") {
            // The message is preferred as the reason; the code, already known to be a string,
            // stands in when there is none.
            std::string text = answer["message"].isString() ? answer["message"].asString() : answer["code"].asString();
            return {false, loggableReason("SMS problem: " + text, hidden)};
        }
    }
    return {true, {}};
}
