#pragma once
// A listing's custom results report (the JSON document of "metadata" and "segments" it
// writes) posted to a results service: RunSignUp, the results service and MyLaps as a
// form-encoded request on the race's "custom-results/" path, Pellmark as a JSON body with its
// Bearer token. A one-segment report of more than 500 rows goes to RunSignUp or the results
// service as a header request and then chunks of 500 rows, each a request of its own; a
// chunk counts as sent only when its reply carries no error. A document that cannot be read
// is not sent.

#include "online/clients/service_client.h"

#include <json/json.h>

#include <chrono>
#include <string>
#include <string_view>

inline constexpr int kCustomReportChunkRows = 500;

// The pauses after each chunk and after the upload; zero in tests.
struct CustomReportPauses {
    std::chrono::milliseconds afterChunk{1000};
    std::chrono::milliseconds atEnd{500};
};

struct CustomReportOutcome {
    OnlineStatus status = OnlineStatus::NotAvailable;
    int requests = 0;      // accepted requests
    int rowsSent = 0;      // rows of the accepted chunks (0 for a single request)
    std::string message;   // for the user when not Ok
};

// What the last accepted report's reply left for "View custom results online": RunSignUp's
// and the results service's custom results page ("race_custom_results_page_id", 0 without),
// or MyLaps' "result_id" of its first "results" element with the MyLaps event number the
// report carried ("metadata"."event_id"). Kept until the race closes; any thread.
struct CustomResultsPage {
    std::string raceId;  // the race the page belongs to
    long long pageId = 0;
    std::string myLapsResultId;
    long long myLapsEventId = 0;
};
CustomResultsPage lastCustomResultsPage();
void forgetCustomResultsPage();
// Keeps what one reply says (nothing when it names no page). Never throws.
void keepCustomResultsPage(OnlineService service, const std::string& raceId, const Json::Value& document,
                           std::string_view reply);

// The error text of a results service's reply ("error"."error_msg", or "error" or
// "message" as text); empty for a reply without one. Never throws.
std::string customReportReplyError(std::string_view reply);

// The year of the document's "metadata"."datetime" (its first four characters); "" without.
std::string customReportYear(const Json::Value& document);

// Posts the document of `file` for the race (event) id through the client, which must be the
// signed-in client of the service the report goes to.
CustomReportOutcome postCustomReport(ServiceClient& client, const std::string& raceId, const std::string& file,
                                     const CustomReportPauses& pauses = {});
// The same for a document already read (null when it could not be); `file` names it in messages.
CustomReportOutcome postCustomReportDocument(ServiceClient& client, const std::string& raceId,
                                             const Json::Value& document, const std::string& file,
                                             const CustomReportPauses& pauses = {});
