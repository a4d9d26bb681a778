// The race open after the log-on: its files come on a thread of their own (RaceFetch), the
// status bar saying whose race it waits for, so that a server that stalls never holds the
// window; "Close connection", a lost link and closing the window give it up at once. The race
// and its window are built here, on the window thread, once the files are in.

#include "ui/client/workstation.h"

#include "client/core/client_settings.h"
#include "core/event_log.h"
#include "core/status_text.h"

void Workstation::startRaceFetch() {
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

void Workstation::raceFetchDone(ClientRace::Fetched fetched) {
    fetch_.reset();
    setStatusText("%s", "");
    if (!link_) return;
    logWrite(LOG_INFO, "Workstation::raceFetchDone", __LINE__,
             std::to_string(fetched.copies.size()) + " files of " + fetched.database + " came");
    race_.useFetched(std::move(fetched));
    // The race's boxes are a step of their own: a timer tick meanwhile does not start another.
    inStep_ = true;
    (void)openServerRace();
    inStep_ = false;
}
