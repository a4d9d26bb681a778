#pragma once
// Moving a RunSignUp participant to another event of the race: a POST to
// "race/<race id>/switch-participant-events" with the race id and a JSON request
// ({"registrations": [{"registration_id", "new_event_id"}]}), as RunSignUp documents it,
// answered with the participant's registration id on the new event.
//
// The session (service address, session key and secret) is the signed-in user's; the key and
// secret go into the request's query, as the service wants them, and never into a log.

#include "platform/http_request.h"

#include <optional>
#include <string>
#include <string_view>

struct RunSignUpSession {
    // Scheme, host and path prefix, ending in '/' ("https://host/rest/").
    std::string baseUrl;
    std::string tmpKey;
    std::string tmpSecret;
    // Certificate authorities to trust instead of the system's (the "Online CA file" setting).
    std::string caFile = {};
};

// The session of the signed-in user; empty while nobody has signed in.
std::optional<RunSignUpSession>& sharedRunSignUpSession();

// The request that moves the registration to the event. The ids are decimal numbers.
platform::HttpRequest changeEventRequest(const RunSignUpSession& session, const std::string& raceId,
                                         const std::string& registrationId, const std::string& newEventId);

// The registration id of the first element of the reply's "participants"; nullopt when the
// reply holds none.
std::optional<long long> changeEventReplyId(std::string_view reply);

// Sends the request and gives the new registration id as decimal text. Nothing comes back
// ("Problem changing event" is shown) when an id is not a decimal number, the address is
// neither https nor this machine, the exchange failed or the reply holds no id.
std::optional<std::string> changeRunSignUpEvent(const RunSignUpSession& session, const std::string& raceId,
                                                const std::string& registrationId, const std::string& newEventId);
