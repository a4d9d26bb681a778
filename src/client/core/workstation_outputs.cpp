/*
 * Sends text messages by way of the server, with one request and one short reply for each number.
 * sendTexts fetches the link once and calls sendSMS in turn; a number that fails is logged and the
 * next ones are still tried.
 */
#include "client/core/workstation_outputs.h"

#include "client/core/tcp_client.h"
#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/protocol/protocol_words.h"
#include "core/protocol/record_replies.h"
#include "core/protocol/tcp_message.h"

namespace {

std::string requestField(std::string text) {
    // The cast keeps bytes from 0x80 up, such as accented letters, from comparing as negative and
    // being blanked as control characters.
    for (char& c : text)
        if (c == protocol::kSeparator || static_cast<unsigned char>(c) < 0x20) c = ' ';
    return text;
}

}  // namespace

bool sendSMS(TCPClient& link, const std::string& text, const std::string& number) {
    const std::string request =
        std::string(protocol::kSendSms) + "|" + requestField(text) + "|" + requestField(number);
    return link.exchange([&](LinkExchange& x) {
        if (!x.send(request)) return false;
        // The short reply is read whole and only logged.
        std::optional<std::string> reply = x.receiveText(protocol::kShortReplyLimit, {protocol::kAck, protocol::kNak});
        // Only a refusal is told through the link; no reply at all just gives false.
        if (reply && protocol::isNak(*reply)) x.refused(request);
        return reply && *reply == protocol::kAck;
    });
}

std::optional<std::string> WorkstationListingOutputs::sendTexts(int /*record*/, const std::string& text,
                                                                const std::vector<std::string>& numbers) {
    // An empty link_ and one that returns null both count as no server.
    TCPClient* link = link_ ? link_() : nullptr;
    if (!link) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "No server to send text messages");
        return std::nullopt;
    }
    for (const std::string& number : numbers) {
        DebugLog("Sending from QVClient:%s,%s", text.c_str(), number.c_str());
        if (!sendSMS(*link, text, number))
            logWrite(LOG_WARNING, QV_HERE, __LINE__,
                     "The server did not send a text message");
        DebugLog("Done sending from QVClient");
    }
    // The result is empty whether or not the messages went.
    return std::nullopt;
}
