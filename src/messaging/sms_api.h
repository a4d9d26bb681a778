#pragma once
// SMSAPI: one text message to one phone number through one of five gateways over HTTP
// (platform/http_request.h): UpCellText, TextingForward, Twilio, BulkSMS and SendinBlue.
//
// The gateway is the race rules' SMS PROVIDER; the account is the settings "SMS login" and
// "SMS password" (for SendinBlue the password is its API key), and TextingForward's key
// the setting "SMS API key" (else the rules' SMS API KEY). Each gateway's address (scheme and
// host) is a setting, empty until set; the paths are fixed. An object reads all of this once
// and keeps no other state, so several may send at once.
//
// A message counts as sent only when the gateway accepted it: an HTTP status of 2xx, and
// for BulkSMS a status 0 in its reply, for SendinBlue the code "success". The reason of a
// refusal comes back with the number, the text and the secrets masked.

#include "messaging/outgoing_messages.h"
#include "platform/http_request.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum SmsProvider { SMS_UPCELLTEXT = 0, SMS_TEXTINGFORWARD = 1, SMS_TWILIO = 2, SMS_BULKSMS = 3, SMS_SENDINBLUE = 4 };

inline constexpr const char* kSmsLoginValue = "SMS login";
inline constexpr const char* kSmsPasswordValue = "SMS password";
inline constexpr const char* kSmsApiKeyValue = "SMS API key";
// The gateways' address settings, by SmsProvider.
inline constexpr const char* kSmsUrlValues[] = {"SMS UpCellText URL", "SMS TextingForward URL", "SMS Twilio URL",
                                                "SMS BulkSMS URL", "SMS SendinBlue URL"};
// BulkSMS's older configuration file in the current folder: a JSON object whose "url" is the
// whole submission address. Read when the BulkSMS address setting is empty; never written.
inline constexpr const char* kSmsConfigFile = "sms_config.txt";

class SMSAPI {
public:
    // Reads the account and selects the gateway.
    SMSAPI();

    // Reads "SMS login" and "SMS password" (trailing blanks removed); true when a login is set.
    bool readLogin();
    // Sets the gateway and its address from SMS PROVIDER; false for an unknown or empty name.
    bool selectProvider();
    // Why no message can be sent (nothing would be queued); nullopt when it can.
    std::optional<std::string> problem() const;

    // Sends the message to the number (its digits); see above.
    SendOutcome sendSMS(const std::string& message, const std::string& number) const;

    SmsProvider kind() const { return kind_; }

private:
    platform::HttpRequest request(const std::string& message, const std::string& digits) const;
    SendOutcome judgeReply(const platform::HttpReply& reply) const;

    std::string login_, password_, apiKey_, fromPhone_;
    std::string endpoint_;
    SmsProvider kind_ = SMS_UPCELLTEXT;
    bool selected_ = false;
    std::string addressSource_;
};

// Each character as its UTF-16 code unit in four upper-case hexadecimal digits.
std::string hexEncode16(std::string_view text);
// The header lines of the form-encoded requests.
std::vector<std::string> smsFormHeader();
