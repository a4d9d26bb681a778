#include "ui/online/registration_download.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/race_state.h"
#include "online/online_event_record.h"
#include "online/online_profile.h"
#include "online/online_race_choice.h"
#include "online/downloads/participant_download.h"
#include "online/downloads/service_init_data.h"
#include "online/downloads/service_download_runs.h"
#include "online/downloads/sync_download.h"
#include "racedb/delimited_import.h"
#include "racedb/race_database.h"
#include "racedb/race_windows.h"
#include "ui/online/download_dialog.h"
#include "ui/online/online_worker.h"
#include "ui/online/race_selection.h"

#include <wx/app.h>
#include <wx/thread.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

// How long the wait dialog shows the download's total before it closes.
constexpr std::chrono::milliseconds kDoneLinePause{1000};
constexpr std::chrono::milliseconds kRefusalLinePause{500};

struct EventRun {
    size_t index;  // in the race's events
    ParticipantDownload run;
};

}  // namespace

// The mapping question, asked on the window thread while the worker waits; Cancel once
// nobody waits for the download any more.
ImportFieldChoice askFieldOnWindowThread(const std::string& name, FieldDef* form, const std::atomic<bool>& cancelled) {
    if (wxIsMainThread()) return raceWindows().chooseImportField(name, form);
    const ImportFieldChoice cancel{ImportFieldChoice::Kind::Cancel, nullptr};
    if (!wxTheApp) return cancel;
    auto promise = std::make_shared<std::promise<ImportFieldChoice>>();
    std::future<ImportFieldChoice> answer = promise->get_future();
    wxTheApp->CallAfter([promise, name, form] { promise->set_value(raceWindows().chooseImportField(name, form)); });
    while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        if (cancelled) return cancel;
    return answer.get();
}

void downloadRegistrations(wxWindow* parent, OnlineService service, bool allEvents) {
    const int regSystem = downloadRegSystem(service);
    if (regSystem == 0) {
        infoBox("Unknown registration system");
        return;
    }
    raceState().registrationPlatform = onlineServiceInfo(service).regSystem;
    // The sync downloads wait while this one runs, its choice included.
    const MenuDownloadScope busy;
    const std::vector<OnlineRace> races = readChosenRace(service);
    if (races.empty()) {
        infoBox("Can't find race.\nDid you select a race?");
        return;
    }
    const OnlineRace& race = races.front();
    FieldDef* form = raceDatabase().mainForm();
    if (!form) return;
    std::shared_ptr<ServiceClient> client = signedInOnlineClient(parent, service);
    if (!client) return;

    ServiceInitData data;
    std::vector<InitDataEvent> initEvents(race.events.size());
    for (size_t i = 0; i < race.events.size(); ++i) initEvents[i].name = race.events[i].name;
    readInitData(regSystem, data, initEvents);

    const std::string text = "Race: " + race.name + "\nDate: " + race.date + "\nID: " + race.id;
    std::vector<OnlineEvent> choices;
    for (size_t i = 0; i < race.events.size(); ++i)
        choices.push_back(OnlineEvent{race.events[i].name, "", race.events[i].id, initEvents[i].selected});
    DownloadDialog dialog(parent, text, allEvents ? nullptr : &choices);
    if (dialog.ShowModal() != wxID_OK) return;
    const bool incremental = dialog.incremental();
    if (!clearStampBeforeRun(service, regSystem, data, initEvents)) {
        infoBox("The race's %s could not be written, so the download did not start.", initDataFileName(regSystem));
        return;
    }
    std::vector<InitDataEvent> stamped = initEvents;
    for (size_t i = 0; i < stamped.size(); ++i) {
        stamped[i].selected = allEvents || choices[i].selected;
        if (!incremental && stamped[i].selected) stamped[i].regStart = stamped[i].regUnixTime = 0;
    }

    if (!incremental) {
        data.regUnixTime = data.regStart = 0;
        data.lastDownload.clear();
        data.regUnixTimeMs = 0;
    }
    const bool byParticipantId = onlineServiceInfo(service).stamp == ServiceStamp::ParticipantId;
    auto work = std::make_shared<std::vector<EventRun>>();
    if (wholeRaceDownload(service)) {
        EventRun e{race.events.size(), wholeRaceRun(service, race, data, incremental)};
        work->push_back(std::move(e));
    } else if (byParticipantId && allEvents) {
        // The whole race at once, after the highest participant id kept (ZapEvent).
        EventRun e{race.events.size(), {}};
        e.run.service = service;
        e.run.raceId = race.id;
        e.run.events = race.events;
        e.run.afterId = data.regStart;
        work->push_back(std::move(e));
    }
    // Otherwise each event chosen (every one for "all events") in a run of its own, from its own
    // stamp; a race of one event downloads it whether selected or not.
    const bool byEvent = work->empty();
    for (size_t i = 0; byEvent && i < race.events.size(); ++i) {
        if (race.events.size() > 1 && !stamped[i].selected) continue;
        EventRun e{i, {}};
        e.run.service = service;
        e.run.raceId = race.id;
        e.run.events = race.events;
        e.run.eventIds = {race.events[i].id};
        e.run.stamp = stamped[i].regUnixTime;
        e.run.afterId = byParticipantId ? data.regStart : 0;
        e.run.marker = data.lastDownload;
        // Each event's run first asks for the registrations removed from it since its stamp.
        e.run.removedPass = incremental && e.run.stamp != 0;
        work->push_back(std::move(e));
    }
    if (work->empty()) return;
    logWrite(LOG_INFO, QV_HERE, __LINE__,
             std::string("Downloading registrations from ") + onlineServiceInfo(service).name);

    struct Shared {
        std::vector<DownloadOutcome> outcomes;
    };
    auto shared = std::make_shared<Shared>();
    const std::string raceName = race.name;
    const std::string from = std::string("Downloading from ") + onlineServiceInfo(service).name;
    const OnlineWork ended = runOnlineWork(
        parent, from, [client, work, shared, form, raceName, from](WaitLines& lines, const std::atomic<bool>& cancelled) {
            const FieldQuestion ask = [form, &cancelled](const std::string& name) {
                return askFieldOnWindowThread(name, form, cancelled);
            };
            lines.top(raceName);
            lines.bottom(from);
            int total = 0;  // written by the runs before this one
            for (EventRun& e : *work) {
                e.run.pageDone = [&lines, &total](const std::string& event, int written) {
                    if (!event.empty()) lines.middle(event);
                    lines.bottom("Registrations downloaded: " + std::to_string(total + written));
                };
                // RTRT's refusal stays on the bottom line a moment before the dialog goes.
                e.run.refusalLine = [&lines](const std::string& refusal) {
                    lines.bottom(refusal);
                    lines.showFor(kRefusalLinePause);
                };
                shared->outcomes.push_back(downloadParticipants(*client, e.run, form, ask, cancelled));
                total += shared->outcomes.back().written;
                if (shared->outcomes.back().end != DownloadOutcome::End::Done) return;
            }
            if (cancelled) return;
            lines.bottom("Done. Total downloaded: " + std::to_string(total));
            lines.showFor(kDoneLinePause);
        });
    // Cancelled or failed: the worker stops at its next participant; the stamps stay as they were.
    if (ended != OnlineWork::Done) return;
    int written = 0;
    bool complete = shared->outcomes.size() == work->size();
    for (const DownloadOutcome& o : shared->outcomes) {
        written += o.written;
        if (o.end != DownloadOutcome::End::Done) complete = false;
    }
    if (regSystem == 9 || regSystem == 10) {
        if (!saveRaceProfile()) DebugLog("downloadRegistrations: race.ini could not be written");
    }
    if (!reloadRaceAfterImport()) DebugLog("downloadRegistrations: the race did not reload");
    if (!complete) return;
    // Stamps only after every event downloaded whole.
    for (size_t k = 0; k < work->size(); ++k) {
        const DownloadOutcome& o = shared->outcomes[k];
        if (const size_t i = (*work)[k].index; i < stamped.size()) {
            stamped[i].regUnixTime = o.highestModified;
            if (byParticipantId) stamped[i].regStart = o.highestId;
        }
        data.regUnixTime = std::max(data.regUnixTime, o.highestModified);
        if (byParticipantId) data.regStart = std::max(data.regStart, o.highestId);
    }
    keepServiceStamps(service, shared->outcomes, data);
    if (!saveInitData(regSystem, data, stamped))
        DebugLog("downloadRegistrations: the download stamps could not be kept");
    DebugLog("downloadRegistrations: %d written", written);
}
