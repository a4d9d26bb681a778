#include "ui/online/pellmark_team_download.h"

#include "core/message_boxes.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "core/version.h"
#include "online/frontend/pellmark_team_fetch.h"
#include "online/online_race_choice.h"
#include "online/race_online_clients.h"
#include "racedb/delimited_import.h"
#include "racedb/race_database.h"
#include "ui/online/online_worker.h"
#include "ui/online/registration_download.h"

#include <memory>
#include <thread>

void downloadPellmarkTeams(wxWindow* parent) {
    std::shared_ptr<ServiceClient> client = raceOnlineClient(OnlineService::Pellmark);
    if (!client->signedIn()) {
        infoBox("You must be signed in to download teams.");
        return;
    }
    const std::vector<OnlineRace> races = readChosenRace(OnlineService::Pellmark);
    if (races.empty()) {
        infoBox("You must select a race to download teams.");
        return;
    }
    if (client->isTokenExpired()) {
        infoBox("Your access token has expired.\nPlease signin to download teams");
        return;
    }
    FieldDef* form = raceDatabase().mainForm();
    if (!form) return;
    const OnlineRace race = races.front();
    auto written = std::make_shared<int>(0);
    const OnlineWork ended = runOnlineWork(
        parent, "Downloading Teams", [client, race, form, written](WaitLines& lines, const std::atomic<bool>& cancelled) {
            PellmarkRunHooks hooks;
            hooks.line = [&lines](PellmarkRunHooks::Line which, const std::string& text) {
                if (which == PellmarkRunHooks::Top) lines.top(text);
                else if (which == PellmarkRunHooks::Middle) lines.middle(text);
                else lines.bottom(text);
            };
            hooks.confirm = [](const std::string& text) {
                return ui::uiHost().showMessageBox(ui::BoxKind::YesNo, "Partial Download", text) == ui::BoxAnswer::Yes;
            };
            hooks.pause = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
            hooks.ask = [form, &cancelled](const std::string& name) { return askFieldOnWindowThread(name, form, cancelled); };
            hooks.form = form;
            hooks.dateFormat = Settings.dateFormat;
            hooks.cancelled = &cancelled;
            TeamFetchManager fetch(race.id, race.name, getVersionString(), client->session().key,
                                   std::make_unique<PellmarkDownloader>(client, std::move(hooks)));
            (void)fetch.RunMain();
            *written = fetch.downloader().recordsWritten();
        });
    // The records are in the data file with their keys; the views and events take them in.
    if (ended == OnlineWork::Done && *written > 0) (void)reloadRaceAfterImport();
}
