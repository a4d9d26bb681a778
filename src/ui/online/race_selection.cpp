#include "ui/online/race_selection.h"

#include "core/caught_job.h"
#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "core/registry.h"
#include "online/online_race_choice.h"
#include "online/race_online_clients.h"
#include "ui/online/online_race_creation.h"
#include "ui/online/online_worker.h"
#include "ui/online/select_online_event.h"
#include "ui/base/please_wait_dialog.h"

#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

constexpr const char* kErrorBox =
    "An error has occurred while processing your request. Please try again.\nIf the problem persists, please "
    "contact support@quoravel.example";

// Runs the work on a worker behind "Please wait."; the work's status, or nullopt when the
// person cancelled (the worker then finishes on its own, holding what it uses).
template <typename Work>
std::optional<OnlineStatus> behindWaitDialog(wxWindow* parent, const std::string& line, Work work) {
    struct Shared {
        std::mutex mutex;
        PleaseWaitDialog* dialog = nullptr;
        OnlineStatus status = OnlineStatus::NetworkFailed;
    };
    auto shared = std::make_shared<Shared>();
    PleaseWaitDialog wait(parent);
    wait.setTopText(line);
    shared->dialog = &wait;
    std::thread([shared, work = std::move(work)]() mutable {
        // Work that throws has met a reply it cannot read (logged).
        OnlineStatus status = OnlineStatus::BadReply;
        (void)runCaught("behindWaitDialog", [&] { status = work(); });
        std::lock_guard lock(shared->mutex);
        shared->status = status;
        if (shared->dialog) shared->dialog->CmOk();
    }).detach();
    const int result = wait.ShowModal();
    std::lock_guard lock(shared->mutex);
    shared->dialog = nullptr;
    if (result != wxID_OK) return std::nullopt;
    return shared->status;
}

std::string storedValue(const std::string& name) {
    std::string value;
    if (openRegKey()) {
        readRegString(name.c_str(), value);
        closeRegKey();
    }
    return value;
}

// The race's client of the service, signed in with the stored login when it is not yet. The
// sign-in runs on the online worker behind the wait dialog: the window thread never waits for
// the service.
std::shared_ptr<ServiceClient> signedInClient(wxWindow* parent, OnlineService service) {
    std::shared_ptr<ServiceClient> client = raceOnlineClient(service);
    // A token service takes the token stored now: the user may have pasted a new one.
    if (isTokenService(service)) {
        if (client->takeStoredToken()) return client;
        infoBox("You must login first");
        return nullptr;
    }
    if (client->signedIn()) return client;
    const std::string name = onlineServiceInfo(service).credentialName;
    if (storedValue(name + " login").empty() || storedValue(name + " password").empty()) {
        infoBox("You must login first");
        return nullptr;
    }
    struct SignedIn {
        std::shared_ptr<ServiceClient> client;
        std::string refusal;
    };
    auto signedIn = std::make_shared<SignedIn>();
    if (runOnlineWork(parent, std::string("Signing in to ") + onlineServiceInfo(service).name,
                      [service, signedIn](const std::atomic<bool>&) {
                          signedIn->client = signedInRaceClient(service);
                          if (!signedIn->client) signedIn->refusal = raceOnlineClient(service)->signInRefusal();
                      }) != OnlineWork::Done)
        return nullptr;
    // A quiet sign-in leaves a refusal with the service's words to be told here.
    if (!signedIn->client && !signedIn->refusal.empty())
        infoBox("%s.\nNothing more was asked of %s.", signedIn->refusal.c_str(), onlineServiceInfo(service).name);
    return signedIn->client;
}

// The box of a failed request (the request's own boxes came before).
void reportFailure(OnlineService service, OnlineStatus status) {
    switch (status) {
    case OnlineStatus::NotSignedIn:
        infoBox("%s",
                service == OnlineService::Rtrt ? "Not logged in. Problem with credentials." : "You must login first");
        break;
    case OnlineStatus::Insecure: {
        const char* name = onlineServiceInfo(service).name;
        infoBox("%s sends the login over plain http.\nSet \"%s base URL\" to its https address.", name, name);
        break;
    }
    case OnlineStatus::NotAvailable: infoBox("This is not available for %s.", onlineServiceInfo(service).name); break;
    case OnlineStatus::NoAddress: break;  // the client told the user already
    default: infoBox("%s", kErrorBox); break;
    }
}

}  // namespace

std::shared_ptr<ServiceClient> signedInOnlineClient(wxWindow* parent, OnlineService service) {
    return signedInClient(parent, service);
}

void selectOnlineRace(wxWindow* parent, OnlineService service, RaceChoice choice) {
    const bool futureOnly = choice == RaceChoice::Future;
    std::shared_ptr<ServiceClient> client = signedInClient(parent, service);
    if (!client) return;
    auto reply = std::make_shared<std::string>();
    std::optional<OnlineStatus> status =
        behindWaitDialog(parent, "Getting the list of races",
                         [client, reply, futureOnly] { return client->raceList(futureOnly, *reply); });
    if (!status) return;
    if (*status != OnlineStatus::Ok) {
        reportFailure(service, *status);
        return;
    }
    std::vector<OnlineRace> races;
    if (!storeRaceList(service, *reply, races)) {
        DebugLog("selectOnlineRace: the race list of %s could not be kept", onlineServiceInfo(service).name);
        infoBox("%s", kErrorBox);
        return;
    }
    DebugLog("selectOnlineRace: %zu races", races.size());
    const std::vector<OnlineRaceRow> rows = raceSelectionRows(service, races, futureOnly, std::time(nullptr));
    if (races.empty()) {
        infoBox("You have no races.");
        if (service != OnlineService::RunSignUp && service != OnlineService::QuoravelResults)
            infoBox("No races found. Are your credentials okay?");
        else if (yesNoBox("You have no races.\nDo you want to create one?") == 'Y')
            createOrEditOnlineRace(parent, false);
        return;
    }
    SelectOnlineEvent dialog(parent, rows);
    if (dialog.ShowModal() != wxID_OK || !dialog.chosen()) return;
    const OnlineRace* race = raceOfRow(races, *dialog.chosen());
    if (!race) return;

    auto data = std::make_shared<ChosenRaceData>();
    auto chosen = std::make_shared<OnlineRace>(*race);
    status = behindWaitDialog(parent, "Getting the race",
                              [client, chosen, data] { return fetchChosenRace(*client, *chosen, *data); });
    if (!status) return;
    if (*status != OnlineStatus::Ok) {
        if (!data->serviceMessage.empty()) infoBox("%s", data->serviceMessage.c_str());
        else reportFailure(service, *status);
        return;
    }
    if (!saveChosenRace(service, *data)) {
        infoBox("%s", kErrorBox);
        return;
    }
    showOnlineRaceDetails(parent, service);
}

void showOnlineRaceDetails(wxWindow*, OnlineService service) {
    const std::vector<OnlineRace> races = readChosenRace(service);
    if (races.empty()) {
        infoBox("%s", noChosenRaceText(service));
        return;
    }
    infoBox("%s", raceDetailsText(service, races.front()).c_str());
}
