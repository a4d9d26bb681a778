// "Sign up" of the results service's menu: a new RunSignUp account from the New User Profile
// dialog, offered again until the account is made or the user cancels. The new login and
// password are kept for the next "Sign in".

#include "core/message_boxes.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/race_state.h"
#include "online/race_online_clients.h"
#include "online/clients/results_service_signup.h"
#include "ui/online/new_user_dialog.h"
#include "ui/online/online_worker.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"

#include <memory>

namespace {

// What was typed the last time (the password is dropped once the command ends).
Json::Value& newUserRecord() {
    static Json::Value record(Json::objectValue);
    return record;
}

void keepLogin(const Json::Value& record) {
    if (!openRegKey()) return;
    for (const auto& [member, value] : {std::pair{"login", "RunSignUp login"}, std::pair{"password", "RunSignUp password"}})
        if (record[member].isString() && !record[member].asString().empty())
            (void)writeRegString(value, record[member].asString());
    closeRegKey();
}

}  // namespace

static void cmQuoravelResultsSignUp(CommandSite& ws) {
    raceState().registrationPlatform = 10;
    Json::Value& record = newUserRecord();
    // The account is made without a sign-in, by a new client of the service.
    auto client = std::make_shared<ServiceClient>(OnlineService::QuoravelResults,
                                                  loadServiceSettings(OnlineService::QuoravelResults, Settings.testSite),
                                                  Settings.testSite);
    raceOnlineClients()->install(client);
    for (;;) {
        NewUserDialog dialog(ws.window(), record);
        if (dialog.Execute() != wxID_OK) break;
        auto outcome = std::make_shared<SignUpOutcome>();
        const Json::Value sent = record;
        const bool testSite = Settings.testSite;
        if (runOnlineWork(ws.window(), "New user", [client, sent, testSite, outcome](const std::atomic<bool>&) {
                *outcome = createUser(*client, sent, testSite);
            }) != OnlineWork::Done)
            break;
        if (outcome->kind == SignUpOutcome::Kind::KeyMissing) break;
        if (outcome->kind == SignUpOutcome::Kind::NoReply) {
            infoBox("Problem creating user.");
            continue;
        }
        if (outcome->kind == SignUpOutcome::Kind::Refused) {
            infoBox("%s", outcome->shown.c_str());
            continue;
        }
        infoBox("Your user id is: %lld\n\nYou should now be able to log in.\n\nAfter logging in, you can create a race.",
                outcome->userId);
        keepLogin(record);
        break;
    }
    record.removeMember("password");
}

void addSignupCommands(CommandTable& table) {
    table.add(CM_QUORAVEL_RESULTS_SIGN_UP, cmQuoravelResultsSignUp, whileRaceOpen);
}
