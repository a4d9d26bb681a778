#pragma once
// A new user account on RunSignUp (the results service's "Sign up"): the form of the new-user
// record posted to "user/" with the installation's protected API signature; no sign-in is
// needed. Every value is form-encoded; the password never reaches a log.

#include "online/clients/service_client.h"

#include <json/json.h>

#include <string>
#include <string_view>

// The form body of the record (members "first_name", "last_name", "login", "password", "dob",
// "gender", "phone", "address", "city", "state", "zip", "country"; missing ones empty). A
// date of birth that reads as month/day/year is sent again as year-month-day.
std::string newUserForm(const Json::Value& record);

// What the service's reply says.
struct SignUpOutcome {
    enum class Kind { Created, Refused, NoReply, KeyMissing } kind = Kind::NoReply;
    long long userId = 0;  // Created
    std::string shown;     // Refused: the reply as indented JSON
};
SignUpOutcome readSignUpReply(std::string_view reply);

// Posts the record. NoReply when nothing came back; KeyMissing (told in a box, nothing sent)
// without the installation's signing key.
SignUpOutcome createUser(ServiceClient& client, const Json::Value& record, bool testSite);
