/*
 * Checks a run's e-mail settings and sends single messages by one of two routes.
 * emailSettingsProblem is meant to run first, since sendEmail repeats only the test for a missing
 * sender. sendEmail then picks the route by server name: sendGridMail posts a JSON request,
 * otherwise a CSmtp client is filled and sent. Either way the result is a SendOutcome, and its
 * reason on failure is built from the service's or server's own answer where there is one.
 */
#include "messaging/send_email.h"

#include "core/debug_log.h"
#include "core/json_text.h"
#include "messaging/smtp_client.h"
#include "platform/http_request.h"
#include "platform/text_encoding.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Collects what loggableReason has to mask in a failure text: the recipients, the password, the
// API key and the login name. Unset ones are empty and are skipped there.
std::vector<std::string> privateTexts(const EmailSettings& settings, const std::vector<std::string>& to) {
    std::vector<std::string> texts = to;
    texts.insert(texts.end(), {settings.password, settings.apiKey, settings.user});
    return texts;
}

// The first line of an SMTP error reply, for the failure's reason.
std::string errorReply(const std::string& reply) {
    // SMTP replies beginning with 4 or 5 report failures. With any other code the last reply does
    // not explain the error, so it is left out of the reason.
    if (reply.empty() || (reply[0] != '4' && reply[0] != '5')) return {};
    return reply.substr(0, reply.find_first_of("\r\n"));
}

// The request path is appended with its own leading slash, so slashes at the end of the setting
// would be doubled.
std::string trimmedUrl(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace

bool usesSendGrid(const std::string& server) { return lower(server).find("sendgrid") != std::string::npos; }

// Returns the first problem found, so later ones show up only once it is solved. The key and
// address of SendGrid are asked for only when the server name selects that route.
std::optional<std::string> emailSettingsProblem(const EmailSettings& settings) {
    if (settings.server.empty()) return "No SMTP server defined";
    if (settings.from.empty() || emailAddressProblem(settings.from))
        return "EMAIL FROM does not name one e-mail address: nothing was sent";
    for (const auto* list : {&settings.cc, &settings.bcc})
        for (const std::string& address : *list)
            if (emailAddressProblem(address))
                return "An EMAIL CC TO or EMAIL BCC TO address is not valid: nothing was sent";
    // 0, the value when no port was set, passes. The upper limit keeps the cast to uint16_t in
    // sendEmail from changing the number.
    if (settings.port < 0 || settings.port > 65535) return "EMAIL PORT is not a port number: nothing was sent";
    if (usesSendGrid(settings.server)) {
        if (settings.apiKey.empty()) return "user api key is required for SendGrid";
        if (settings.sendGridUrl.empty())
            return std::string("The SendGrid address is not set (setting \"") + kSendGridUrlValue +
                   "\"): nothing was sent";
        if (!settings.sendGridUrl.starts_with("https://") && !platform::isLoopbackUrl(settings.sendGridUrl))
            return std::string("The SendGrid address (setting \"") + kSendGridUrlValue +
                   "\") must begin with https://: nothing was sent";
    }
    return std::nullopt;
}

std::string sendGridErrorMessage(std::string_view body) {
    Json::Value answer;
    if (!parseJson(body, answer) || !answer.isObject()) return {};
    const Json::Value& errors = answer["errors"];
    // Each level's type is tested before it is read, because the reply may be any JSON and jsoncpp
    // fails on access to the wrong type. {"errors":[{"message":"bad key"}]} gives "bad key"; an
    // empty or absent errors list falls back to the null value and gives an empty text.
    const Json::Value& first = errors.isArray() && !errors.empty() ? errors[0] : Json::Value::nullSingleton();
    if (!first.isObject() || !first["message"].isString()) return {};
    return platform::utf8ToWin1252(first["message"].asString());
}

std::vector<std::string> sendGridHeader(const std::string& apiKey) {
    std::vector<std::string> header;
    if (!apiKey.empty()) header.push_back("Authorization: Bearer " + apiKey);
    header.push_back("Content-Type: application/json");
    return header;
}

SendOutcome sendGridMail(const EmailSettings& settings, const std::vector<std::string>& to,
                         const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    for (const std::string& line : settings.bodyTail) text += line + "\n";

    Json::Value message;
    // The program's texts are Windows-1252 while JSON is sent as UTF-8, hence the conversions here
    // and for subject and body. The To addresses need none once emailAddressProblem has limited
    // them to ASCII.
    message["from"]["email"] = platform::win1252ToUtf8(settings.from);
    message["subject"] = platform::win1252ToUtf8(settings.subject);
    Json::Value& recipients = message["personalizations"][0]["to"];
    // Made an array explicitly so that an empty recipient list is written as [] and not as null.
    recipients = Json::Value(Json::arrayValue);
    for (const std::string& address : to) {
        Json::Value entry;
        entry["email"] = address;
        recipients.append(entry);
    }
    Json::Value content;
    content["type"] = "text/plain";
    content["value"] = platform::win1252ToUtf8(text);
    message["content"].append(content);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";

    platform::HttpRequest request;
    request.method = "POST";
    request.url = trimmedUrl(settings.sendGridUrl) + "/v3/mail/send";
    request.headers = sendGridHeader(settings.apiKey);
    request.body = Json::writeString(writer, message);
    platform::HttpReply reply = platform::sendHttpRequest(request);
    if (reply.accepted()) return {true, {}};

    std::string reason;
    // Any status but Ok means there is no HTTP answer to read, only the transport's error. With Ok
    // the service did answer but refused, so its code and message are reported.
    if (reply.status != platform::HttpReply::Status::Ok) {
        reason = "SendGrid could not be reached: " + reply.error;
    } else {
        reason = "SendGrid refused the message (HTTP " + std::to_string(reply.code) + ")";
        if (const std::string message = sendGridErrorMessage(reply.body); !message.empty()) reason += ": " + message;
    }
    return {false, loggableReason(reason, privateTexts(settings, to))};
}

SendOutcome sendEmail(const EmailSettings& settings, const std::vector<std::string>& to,
                      const std::vector<std::string>& lines, const std::string& attachmentPath) {
    if (settings.from.empty()) return {false, "no sender"};
    // The attachment path is not passed on: this route carries text only.
    if (usesSendGrid(settings.server)) return sendGridMail(settings, to, lines);
    try {
        CSmtp mail;
        mail.setServer(lower(settings.server), static_cast<uint16_t>(settings.port));
        mail.setSecurity(SMTP_STARTTLS_WHEN_OFFERED);
        if (!attachmentPath.empty()) mail.addAttachment(attachmentPath);
        if (!settings.user.empty()) mail.setLogin(settings.user);
        if (!settings.password.empty()) mail.setPassword(settings.password);
        mail.setPriority(3);
        mail.setXMailer(kEmailXMailer);
        for (const std::string& address : to) mail.addRecipient(address.c_str());
        for (const std::string& address : settings.cc) mail.addCcRecipient(address.c_str());
        for (const std::string& address : settings.bcc) mail.addBccRecipient(address.c_str());
        // The order of these two loops is the order in the mail: the message's own lines, then the
        // body tail shared by the run.
        for (const std::string& line : lines) mail.addMessageLine(line);
        for (const std::string& line : settings.bodyTail) mail.addMessageLine(line);
        mail.setSenderAddress(settings.from);
        mail.setSenderName(settings.from.substr(0, settings.from.find('@')));
        if (!settings.subject.empty()) mail.setSubject(settings.subject);
        // The inner try lies within the lifetime of mail, because the handler still needs
        // lastReply. The outer handlers run after mail is destroyed and cover errors while it is
        // being set up.
        try {
            mail.Send();
        } catch (const ECSmtp& e) {
            std::string reason = e.getErrorText();
            std::string reply = errorReply(mail.lastReply());
            if (!reply.empty()) reason += " (" + reply + ")";
            reason = loggableReason(reason, privateTexts(settings, to));
            DebugLog("SMTP error: %s", reason.c_str());
            return {false, reason};
        }
    } catch (const ECSmtp& e) {
        DebugLog("SMTP error: %s", e.getErrorText().c_str());
        return {false, e.getErrorText()};
    } catch (const std::exception& e) {
        return {false, loggableReason(e.what(), privateTexts(settings, to))};
    }
    // Reached only when Send returned without throwing.
    return {true, {}};
}
