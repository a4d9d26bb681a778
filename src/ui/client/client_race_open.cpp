// The race open after the log-on: its files come on a thread of their own (RaceFetch), the
// status bar saying whose race it waits for, so that a server that stalls never holds the
// window; "Close connection", a lost link and closing the window give it up at once. The race
// is built here, on the window thread, once the files are in; then its window, its devices
// and what the lost link kept come back.

#include "ui/client/client_connection.h"

#include "client/core/client_settings.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/status_text.h"
#include "ui/base/wx_ui_host.h"
#include "ui/client/client_device_work.h"

#include <utility>

void ClientConnection::startRaceFetch() {
    if (fetch_ || !link_ || race_.isOpen()) return;
    const std::optional<std::string> database = ClientRace::usableDatabase(*link_);
    const std::filesystem::path folder = clientWorkFolder(link_->address(), link_->port());
    // Nothing to fetch: the open says why at once.
    if (!database || !prepareClientWorkFolder(folder)) {
        inStep_ = true;
        (void)openServerRace();
        inStep_ = false;
        return;
    }
    setStatusText("Opening %s of %s ...", database->c_str(), link_->serverName().c_str());
    fetch_ = std::make_unique<RaceFetch>(
        *link_, *database, folder, [this](std::function<void()> task) { CallAfter(std::move(task)); },
        [this](ClientRace::Fetched fetched) { raceFetchDone(std::move(fetched)); });
}

void ClientConnection::raceFetchDone(ClientRace::Fetched fetched) {
    fetch_.reset();
    setStatusText("%s", "");
    if (!link_) return;
    logWrite(LOG_INFO, QV_HERE, __LINE__,
             std::to_string(fetched.copies.size()) + " files of " + fetched.database + " came");
    race_.useFetched(std::move(fetched));
    // The race's boxes are a step of their own: a timer tick meanwhile does not start another.
    inStep_ = true;
    (void)openServerRace();
    inStep_ = false;
}

bool ClientConnection::openServerRace() {
    switch (race_.open(*link_)) {
    case ClientRace::OpenStatus::Ok: break;
    case ClientRace::OpenStatus::AlreadyOpen:
        infoBox("Leaving race");
        (void)close(CloseReason::Asked);
        return false;
    case ClientRace::OpenStatus::NoDatabase: infoBox("Database not found"); return false;
    case ClientRace::OpenStatus::NoWorkFolder:
    case ClientRace::OpenStatus::LinkLost: return false;
    case ClientRace::OpenStatus::NoForm:
        wxBell();
        infoBox("Can't find file: %s", race_.formName().c_str());
        return false;
    case ClientRace::OpenStatus::NoRoom: {
        // No box waits for a key: the cycle tries again, and the race opens once there is room.
        const std::string folder = clientWorkFolder(link_->address(), link_->port()).string();
        setStatusText("The race's files do not fit on this workstation's disk (%s): it opens once there is room",
                      folder.c_str());
        if (!toldNoRoom_)
            NOTICE(LOG_ERROR, QV_HERE,
                   "The race's files could not be written in %s: its disk is full or cannot be written.\n"
                   "The race opens by itself once there is room.",
                   folder.c_str());
        toldNoRoom_ = true;
        return false;
    }
    }
    toldNoRoom_ = false;
    connectTimer_.Stop();
    frame_->SetTitle(WxUiHost::toWx(link_->databaseName() + ", " + logonShown() + ", " + link_->roleName()));
    host_.openRaceWindow();
    linkLost_ = false;
    devices_.raceOpened(clientWorkFolder(link_->address(), link_->port()), link_->databaseName(), race_.identity());
    // The windows come back first: the runner typed is then in front, for F12.
    KeptWindows kept = std::exchange(keptWindows_, {});
    if (!kept.race.empty() && kept.race == raceKey()) host_.reopenWindows(kept);
    putBackTypedEntry();
    host_.raceOpened();
    return true;
}
