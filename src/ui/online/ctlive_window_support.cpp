/*
 * Gives the ChronoTrack Live commands their client and a field question that can be asked from
 * either thread. On the main thread the question opens directly; a worker queues it there and
 * waits for the answer.
 */
#include "ui/online/ctlive_window_support.h"

#include "core/message_boxes.h"
#include "core/race_state.h"
#include "racedb/race_windows.h"
#include "ui/online/active_dialog.h"

#include <wx/app.h>
#include <wx/thread.h>

#include <chrono>
#include <future>

std::shared_ptr<CTLiveClient> ctLiveClientFor(wxWindow* parent, bool askLogin, const char* noLogin) {
    raceState().registrationPlatform = onlineServiceInfo(OnlineService::ChronoTrackLive).regSystem;
    std::shared_ptr<CTLiveClient> client;
    CTLiveClient::Made made = ctLiveClient(client);
    if (made == CTLiveClient::Made::NoLogin && askLogin) {
        ActiveDialog dialog(parent, "ChronoTrack Live Registration");
        if (dialog.Execute() != wxID_OK) return nullptr;
        made = ctLiveClient(client);
    }
    // A login still missing after the dialog ends here too, so the dialog is offered once at most.
    switch (made) {
    case CTLiveClient::Made::Ok: return client;
    case CTLiveClient::Made::NoLogin: infoBox("%s", noLogin); break;
    case CTLiveClient::Made::NoConfig: infoBox("Problem opening CTLive"); break;
    }
    return nullptr;
}

FieldQuestion ctLiveFieldQuestion(FieldDef* form, const std::atomic<bool>& cancelled) {
    return [form, &cancelled](const std::string& text) {
        // Queuing from the main thread would block it, since the queued call could never run while
        // it waits.
        if (wxIsMainThread()) return raceWindows().chooseImportField(text, form);
        const ImportFieldChoice cancel{ImportFieldChoice::Kind::Cancel, nullptr};
        if (!wxTheApp) return cancel;
        // Shared ownership lets the queued call still set its value after a cancelled worker has
        // returned.
        auto promise = std::make_shared<std::promise<ImportFieldChoice>>();
        std::future<ImportFieldChoice> answer = promise->get_future();
        wxTheApp->CallAfter([promise, text, form] { promise->set_value(raceWindows().chooseImportField(text, form)); });
        // Waiting in 50 ms steps lets the worker notice a cancel while the question is still open.
        while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            if (cancelled) return cancel;
        return answer.get();
    };
}
