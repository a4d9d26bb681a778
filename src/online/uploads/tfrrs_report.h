#pragma once
// A cross-country meet's results submitted to TFRRS: the meet document the listing wrote,
// with the signed-in session's credentials, posted to "submit_xc_results". The reply is kept
// as the race folder's "tfrrs_response.txt" (read by "View results online") and shown.

#include "online/clients/service_client.h"

#include <json/json.h>

#include <string>
#include <string_view>

struct TfrrsReportOutcome {
    OnlineStatus status = OnlineStatus::NotAvailable;
    std::string text;  // what the user is shown: the service's answer, or why nothing was sent
};

// The submission document: "Credentials" {client_key, session_id, vendor, version} and "meet".
Json::Value tfrrsSubmission(const std::string& clientKey, const std::string& sessionId, const std::string& version,
                            const Json::Value& meet);
// The program's version word for TFRRS: the word after "Version " (19 characters at most), or "8".
std::string tfrrsVersionWord(const std::string& versionText);
// The text shown for a reply: the JSON reply indented with its \\, \n and \t escapes resolved;
// otherwise its raw lines, each followed by CR LF. Never throws.
std::string tfrrsReplyText(std::string_view reply);
// Whether the reply accepts the submission (a JSON object without a true or non-empty "error").
bool tfrrsReplyAccepted(std::string_view reply);

// Submits the meet file through the signed-in TFRRS client. A meet file that cannot be read
// is not sent.
TfrrsReportOutcome postTfrrsReport(ServiceClient& client, const std::string& meetFile);
// The same for a meet document already read (null when it could not be).
TfrrsReportOutcome postTfrrsMeet(ServiceClient& client, const Json::Value& meet, const std::string& meetFile);
