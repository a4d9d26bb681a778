#pragma once
// The results service's credits and notifications of the race chosen on RunSignUp
// ("RunSignUpRace.txt"): "race/<id>/results/result-credits" (GET) and the race's
// notification setting, "race/<id>/results/settings" (POST). The session's key and secret go
// into the query, as the service wants them, and never into a log.

#include "online/clients/service_client.h"

#include <optional>
#include <string>
#include <string_view>

struct ChosenRace {
    std::string id;  // decimal
    std::string name;
};

// The race of "RunSignUpRace.txt" in the open race's folder; nullopt without one.
std::optional<ChosenRace> chosenResultsRace();
// The same from the file's text (a "race" object with a decimal "race_id").
std::optional<ChosenRace> chosenResultsRace(std::string_view fileText);

// The web root of RunSignUp or the results service: their API address ("<Service> base
// URL") before its "/rest" (any case, as "https://runsignup.com/Rest/" has it); nullopt
// when the address has none.
std::optional<std::string> resultsWebRoot(OnlineService service, bool testSite);
std::optional<std::string> resultsWebRoot(const std::string& apiAddress);

// The credits reply as indented JSON; nullopt when it is no JSON object.
std::optional<std::string> creditsText(std::string_view reply);

// Asks the service for the race's result credits; `shown` gets the text to show.
[[nodiscard]] OnlineStatus fetchResultCredits(ServiceClient& client, const ChosenRace& race, std::string& shown);
// Turns the race's result notifications on or off: only the results setting. The race itself
// is not sent with "draft_race": RunSignUp's race POST edits the whole race (what it leaves
// out is cleared) and "draft_race" T would take a live race off the site.
[[nodiscard]] OnlineStatus setResultNotifications(ServiceClient& client, const ChosenRace& race, bool on);
