#pragma once
// sendEmail: one e-mail message, over SMTP with a CSmtp client, or through the SendGrid web
// interface when the server name contains "sendgrid" (any case). The SMTP route switches to
// TLS whenever the server offers STARTTLS, and never sends a password without it.
//
// The message counts as sent only when the server or service accepted it; a failure comes
// back with the server's or the service's reason, with the recipient and secrets masked.

#include "messaging/outgoing_messages.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The setting with the SendGrid service's address (scheme and host); empty until set.
inline constexpr const char* kSendGridUrlValue = "SendGrid URL";
// The mail client name of every SMTP message.
inline constexpr const char* kEmailXMailer = "The Bat! (v3.02) Professional";

// What a listing's EMAIL statements set, for every message of one run.
struct EmailSettings {
    std::string server;
    int port = 0;
    std::string from, subject, user, password, apiKey;
    std::vector<std::string> cc, bcc;
    // EMAIL ATTACHMENT: the file goes with every message when attach is set.
    bool attach = false;
    std::string attachmentPath;
    // Lines added after each message's own lines (a body file given without EMAIL ATTACHMENT).
    std::vector<std::string> bodyTail;
    // The SendGrid address (read from its setting when the run is handed over).
    std::string sendGridUrl;
};

bool usesSendGrid(const std::string& server);

// Why no message can go out with these settings, checked before any is queued; nullopt
// when they can.
std::optional<std::string> emailSettingsProblem(const EmailSettings& settings);

// Sends one message to the addresses: the lines, then the settings' body tail; with an
// attachment path, that file attached (SMTP only).
SendOutcome sendEmail(const EmailSettings& settings, const std::vector<std::string>& to,
                      const std::vector<std::string>& lines, const std::string& attachmentPath);

// The SendGrid route: the mail-send request (JSON) with the text and the To addresses only.
SendOutcome sendGridMail(const EmailSettings& settings, const std::vector<std::string>& to,
                         const std::vector<std::string>& lines);
// The first error message of SendGrid's refusal (in Windows-1252); empty when the reply holds none.
std::string sendGridErrorMessage(std::string_view body);
// The request headers of the SendGrid route.
std::vector<std::string> sendGridHeader(const std::string& apiKey);
