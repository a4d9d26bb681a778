#pragma once
// The participant uploads' requests and the reading of their replies. RunSignUp's family
// takes a participants document (JSON, or CSV from the data-entry window) as a form POST to
// "race/<race id>/participants/", every value of the form percent-encoded; its reply names
// the registration ids in upload order, or the rejected rows. RTRT takes a batch of profiles
// as {"list": document} POSTed to "admin/events/<event>/profiles" with the batch's job query;
// its reply names the profile ids. Documents and replies stay in memory: nothing personal
// is written to a file.

#include "online/clients/service_client.h"

#include <string>
#include <string_view>
#include <vector>

// What a RunSignUp-family upload reply says.
struct RegistrationUploadReply {
    enum class Kind {
        Accepted,    // "participants": every row taken
        Rejected,    // "error" with "error_details": these rows were refused
        Refused,     // "error" without row details
        Unreadable,  // not JSON, or neither member
    };
    Kind kind = Kind::Unreadable;
    // "participants" elements in upload order: their registration ids as decimal text, up to
    // the first element whose id is neither a whole number nor a text of digits.
    std::vector<std::string> ids;
    int accepted = 0;          // the number of "participants" elements
    std::string errorMessage;  // "error"."error_msg" as text
    struct Row {
        int row = 0;  // from 0, in upload order
        std::string message;
    };
    std::vector<Row> rejected;
};
RegistrationUploadReply parseRegistrationUploadReply(std::string_view reply);

// What an RTRT profiles reply says.
struct RtrtUploadReply {
    bool refused = false;  // "error" or "msg"
    std::string message;   // the "msg" text
    // "info"."records_affected" elements' "key_val" in order, up to the first null one.
    std::vector<std::string> profileIds;
};
RtrtUploadReply parseRtrtUploadReply(std::string_view reply);

// The form body: "race_id=..&event_id=..&request_format=json|csv&request=..", each value
// percent-encoded.
std::string participantsUploadBody(const std::string& raceId, const std::string& eventId, bool json,
                                   const std::string& document);

// POSTs the document for the race's event; the reply's body in `reply`. NotSignedIn without a
// session.
[[nodiscard]] OnlineStatus postParticipants(ServiceClient& client, const std::string& raceId,
                                            const std::string& eventId, bool json, const std::string& document,
                                            std::string& reply);
// POSTs one RTRT batch: jobQuery is "&jobtype=..&batch=n/m&jobid=..".
[[nodiscard]] OnlineStatus postRtrtProfiles(ServiceClient& client, const std::string& eventName,
                                            const std::string& jobQuery, const std::string& document,
                                            std::string& reply);
