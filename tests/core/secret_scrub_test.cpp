// What the trace, the event log and the boxes are given is scrubbed of secrets: the values a
// request sent under a secret's name, in any of the forms a peer may echo them, and any value
// named like a secret; the rest of the text, prose about keys and tokens included, stays.

#include "core/secret_scrub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SecretScrub, ARequestsSecretsAreHiddenInEveryFormAnEchoMayTake) {
    rememberRequestSecrets("https://svc.example/api/page?tmp_key=ka7-Q2x9&tmp_secret=s%2F9%26Zq&race_id=4417&page=2",
                           R"({"user_name":"ann","password":"Pw!horse-91","token":["tk-5512aa"]})",
                           {"Authorization: Bearer be-77f01c", "X-Api-Key: xk-90210z", "Accept: text/plain"});
    struct Case {
        const char* name;
        std::string text;
        std::string scrubbed;
    };
    const Case cases[] = {
        {"the key as sent", "session ka7-Q2x9 expired", "session *** expired"},
        {"the secret decoded", "bad secret s/9&Zq given", "bad secret *** given"},
        {"the secret as sent", "echo: s%2F9%26Zq", "echo: ***"},
        {"the secret encoded in lower case", "echo: s%2f9%26Zq", "echo: ***"},
        {"the secret JSON-escaped", R"({"echo":"s\/9&Zq"})", R"({"echo":"***"})"},
        {"a password of a JSON body", "login ann with Pw!horse-91 refused", "login ann with *** refused"},
        {"a value inside an array under a secret's name", "tk-5512aa", "***"},
        {"a header's credentials", "Authorization: Bearer be-77f01c", "Authorization: ***"},
        {"an API key header", "key xk-90210z unknown", "key *** unknown"},
        {"other values stay", "race 4417 page 2 of ann, text/plain", "race 4417 page 2 of ann, text/plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scrubSecrets(c.text), c.scrubbed);
    }
}

TEST(SecretScrub, ValuesNamedLikeSecretsAreHiddenAndProseStays) {
    struct Case {
        const char* name;
        const char* text;
        const char* scrubbed;
    };
    const Case cases[] = {
        {"a query echoed", "Bad request tmp_key=unknown1&tmp_secret=unknown2&page=1",
         "Bad request tmp_key=***&tmp_secret=***&page=1"},
        {"a form echoed", "client_secret=cs-1;password=hunter22 grant_type=password",
         "client_secret=***;password=*** grant_type=password"},
        {"JSON as the services style it", "{\n   \"tmp_key\" : \"abc\\\"d\",\n   \"page\" : 1\n}",
         "{\n   \"tmp_key\" : \"***\",\n   \"page\" : 1\n}"},
        {"a compact JSON value", R"({"access_token":"at-1","expires_in":3600})",
         R"({"access_token":"***","expires_in":3600})"},
        {"credentials after their scheme", "Proxy header: Basic dXNlcjpwdw== sent", "Proxy header: Basic *** sent"},
        {"prose about keys and tokens", "The session expired: sign in again. The token is kept; key file missing.",
         "The session expired: sign in again. The token is kept; key file missing."},
        {"a service's words", "Problem in download: RaceEntry answered HTTP 500",
         "Problem in download: RaceEntry answered HTTP 500"},
        {"an address", "https://svc.example:8443/x?race_id=7", "https://svc.example:8443/x?race_id=7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scrubSecrets(c.text), c.scrubbed);
    }
}

// Short values and numbers would hide bibs, times and counts: they are not remembered, and the
// names they go under still hide them.
TEST(SecretScrub, ShortValuesAndNumbersAreNotRememberedButTheirNamesStillHideThem) {
    for (const char* value : {"ab1c", "xy-9z", "20261218"}) {
        SCOPED_TRACE(value);
        rememberSecret(value);
        const std::string text = std::string("bib ") + value + " at 10:00";
        EXPECT_EQ(scrubSecrets(text), text);
        EXPECT_EQ(scrubSecrets(std::string("pwd=") + value), "pwd=***");
    }
}

}  // namespace
