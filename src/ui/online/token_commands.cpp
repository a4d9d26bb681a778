// The Authorize commands of Eventbrite and GetMeRegistered: "Get new token" opens the
// service's authorisation page in the browser and asks for the token the page shows; "Paste
// in token" only asks for it. Eventbrite then reads the token's organizations and keeps the
// chosen one.

#include "core/message_boxes.h"
#include "core/online_session.h"
#include "core/outside_programs.h"
#include "core/ui_host.h"
#include "core/race_state.h"
#include "online/clients/token_services.h"
#include "ui/online/online_selection_dialogs.h"
#include "ui/online/online_worker.h"
#include "ui/base/wx_ui_host.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"


#include <memory>

namespace {

// The length limit given to both token prompts.
constexpr int kTokenLength = 1024;
constexpr int kPlatformEventbrite = 5;
constexpr int kPlatformGetMeRegistered = 20;

// Opens the page; false when there is none to open (no client id: already told).
bool openAuthorizationPage(const std::string& address) {
    if (address.empty()) return false;
    // A browser that does not start still gives true, so the token prompt follows and a token
    // obtained in another way can be entered.
    if (!openWebAddress(address)) infoBox("The web browser could not be started.");
    return true;
}

// The organization of the Eventbrite account: the only one, or the one the user picks.
std::string chooseOrganization(wxWindow* parent, const std::vector<EventbriteOrganization>& organizations) {
    // A single organization is taken without asking. Any other count, zero included, goes to the
    // dialog, where Cancel gives an empty id.
    if (organizations.size() == 1) return organizations[0].id;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const EventbriteOrganization& o : organizations) pairs.emplace_back(o.name, o.id);
    SelectEventbriteOrganization dialog(parent, std::move(pairs));
    if (dialog.ShowModal() != wxID_OK) return {};
    return dialog.chosenId();
}

// The steps run in order: page, prompt, storing, reading the organizations, choosing one. A step
// that fails ends the command, but what earlier steps set, such as the platform number, stays.
void takeEventbriteToken(wxWindow* parent, bool openPage) {
    raceState().registrationPlatform = kPlatformEventbrite;
    if (openPage && !openAuthorizationPage(eventbriteAuthorizationAddress())) return;
    const std::optional<std::string> typed = ui::uiHost().inputLine("Eventbrite", "Copy the TOKEN here", "", kTokenLength);
    // Cancel leaves the token already held, so the command goes on with it: with abc held, Cancel
    // stores abc again and reads its organizations. Only an empty token ends the command on the
    // next line.
    if (typed) eventbriteToken = *typed;
    if (eventbriteToken.empty()) return;
    // Stored before the organizations are read, so the token is kept even if that work fails or is
    // cancelled.
    if (!storeTokenSetting("Eventbrite token", eventbriteToken)) {
        infoBox("The token could not be saved");
        return;
    }
    infoBox("Eventbrite token stored.");
    // The worker's lambda holds its own share of the list and the status, so both stay valid for
    // it however this function returns.
    auto organizations = std::make_shared<std::vector<EventbriteOrganization>>();
    // Starts as a failure, so only an Ok written by the worker lets the command go on.
    auto status = std::make_shared<std::atomic<OnlineStatus>>(OnlineStatus::NetworkFailed);
    // The worker gets a copy and does not read the global token, which belongs to the window's
    // side.
    const std::string token = eventbriteToken;
    if (runOnlineWork(parent, "Eventbrite organizations", [token, organizations, status](const std::atomic<bool>&) {
            *status = fetchEventbriteOrganizations(token, *organizations);
        }) != OnlineWork::Done)
        return;
    if (*status != OnlineStatus::Ok) {
        infoBox("The organizations of the Eventbrite account could not be read.");
        return;
    }
    // Reached only after the work is Done with Ok, so the worker no longer writes to the list.
    eventbriteOrganizationId = chooseOrganization(parent, *organizations);
    if (!storeTokenSetting("Eventbrite organization id", eventbriteOrganizationId))
        infoBox("The organization could not be saved");
}

// Unlike with Eventbrite, Cancel or an empty answer ends the command and leaves the held token as
// it was; there is no organization to choose afterwards.
void takeGetMeRegisteredToken(bool openPage) {
    raceState().registrationPlatform = kPlatformGetMeRegistered;
    if (openPage && !openAuthorizationPage(getMeRegisteredAuthorizationAddress())) return;
    const std::optional<std::string> typed =
        ui::uiHost().inputLine("GetMeRegistered", "Copy the TOKEN KEY here", "", kTokenLength);
    if (!typed || typed->empty()) return;
    getMeRegisteredToken = *typed;
    if (!storeTokenSetting("GetMeRegistered token", getMeRegisteredToken)) {
        infoBox("The token could not be saved");
        return;
    }
    infoBox("GetMeRegistered token stored.");
}

}  // namespace

static void cmEventbriteGetNewToken(CommandSite& ws) { takeEventbriteToken(ws.window(), true); }
static void cmEventbritePasteToken(CommandSite& ws) { takeEventbriteToken(ws.window(), false); }
static void cmGetMeRegisteredGetNewToken(CommandSite&) { takeGetMeRegisteredToken(true); }
static void cmGetMeRegisteredPasteToken(CommandSite&) { takeGetMeRegisteredToken(false); }

void addTokenCommands(CommandTable& table) {
    table.add(CM_EVENTBRITE_GET_NEW_TOKEN, cmEventbriteGetNewToken, whileRaceOpen);
    table.add(CM_EVENTBRITE_PASTE_TOKEN, cmEventbritePasteToken, whileRaceOpen);
    table.add(CM_GET_ME_REGISTERED_GET_NEW_TOKEN, cmGetMeRegisteredGetNewToken, whileRaceOpen);
    table.add(CM_GET_ME_REGISTERED_PASTE_TOKEN, cmGetMeRegisteredPasteToken, whileRaceOpen);
}
