// Closing the connection, by the person or by a lost link, without losing what was typed or
// read: the person's close asks every work window first (a changed record asks whether to save
// it) and stops when one refuses; a lost link closes the race at once but keeps the entrant
// typed in data entry, which is shown again when the same race is back, leaves the text
// editors open (their saves go only to the server and race they came from) and the device rows
// running, their reads kept in the workstation's journal for the same race.

#include "ui/client/client_connection.h"

#include "client/core/client_settings.h"
#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/status_text.h"
#include "ui/base/clipboard_text.h"
#include "ui/client/client_device_work.h"
#include "ui/racedb/enter_window.h"

std::string ClientConnection::raceKey() const {
    if (!link_) return {};
    // The race's identity, not its name: another race folder may hold a race of the same name.
    // A race without one matches no kept work.
    static long unmatched = 0;
    const std::string identity = race_.identity().empty() ? "none " + std::to_string(++unmatched) : race_.identity();
    return link_->serverName() + " " + link_->databaseName() + " " + identity;
}

std::filesystem::path ClientConnection::workFolder() const { return clientWorkFolder(start_.address, start_.port); }

bool ClientConnection::close(CloseReason reason) {
    if (reason == CloseReason::Asked && !host_.workMayClose()) return false;
    if (reason == CloseReason::LinkLost) {
        keepTypedEntry();
        keptWindows_ = {};
        keptWindows_.race = raceKey();
        host_.keepOpenWindows(keptWindows_);
    } else {
        keptWindows_ = {};
    }
    // The rows go on through a lost link when the journal keeps their reads.
    const bool rowsGoOn = devices_.raceClosing(reason == CloseReason::LinkLost);
    cancelLinkAttempt();
    fetch_.reset();
    host_.closeRaceWindows(reason == CloseReason::LinkLost);
    if (!rowsGoOn) devices_.stopRows();
    race_.close();
    if (rowsGoOn) devices_.raceClosedOnLoss();
    link_.reset();
    frame_->SetTitle("Quoravel");
    setPaneText(ui::StatusPane::Clients, "");
    return true;
}

void ClientConnection::connectionLost() {
    DebugLog("Connection to the server lost");
    const std::string server = link_ ? link_->serverName() : start_.address + ":" + std::to_string(start_.port);
    (void)close(CloseReason::LinkLost);
    linkLost_ = true;
    if (keptEntry_)
        setStatusText("The link to %s was lost: the entrant typed is kept and shown again once connected",
                      server.c_str());
    else
        setStatusText("The link to %s was lost: connecting again", server.c_str());
    wxBell();
    // The next try comes 2 s and then 1 s later.
    connectTimer_.StartOnce(3000);
}

void ClientConnection::keepTypedEntry() {
    EnterWindow* entry = EnterWindow::current();
    if (!entry) return;
    std::optional<TypedEntry> typed = entry->model().typedEntry();
    if (!typed) return;
    keptEntry_ = std::move(typed);
    keptEntryRace_ = raceKey();
    logWrite(LOG_INFO, QV_HERE, __LINE__,
             "The entry typed on record " + std::to_string(keptEntry_->record) +
                 " is kept until the link to the server is back");
}

void ClientConnection::putBackTypedEntry() {
    if (!keptEntry_) return;
    const TypedEntry typed = std::move(*keptEntry_);
    keptEntry_.reset();
    std::vector<std::string> unplaced;
    const bool sameRace = keptEntryRace_ == raceKey();
    if (sameRace && link_ && link_->role().enter.access != 0) {
        host_.openEnter(typed.record);
        if (EnterWindow* entry = EnterWindow::current()) {
            unplaced = entry->model().putBackTyped(typed);
            setStatusText("%s", "The entrant typed before the link was lost is shown again: F12 saves it");
            if (unplaced.empty()) return;
        }
    }
    // Another race, no data entry for this role, or fields the form no longer has: the texts
    // are put in no record; the timer copies them or lets them go.
    if (unplaced.empty())
        for (const TypedEntry::Field& f : typed.fields)
            if (f.text.find_first_not_of(' ') != std::string::npos) unplaced.push_back(f.name + ": " + f.text);
    std::string lines;
    for (const std::string& line : unplaced) lines += line + "\n";
    logWrite(LOG_WARNING, QV_HERE, __LINE__,
             std::string("The entry typed on record ") + std::to_string(typed.record) +
                 (sameRace ? " could not be shown again" : " belongs to another race: it is put in no record"));
    const char answer =
        sameRace ? yesNoBox("This was typed in data entry before the link to the server was lost and could not be "
                            "shown again:\n%s\nCopy it to the clipboard? (No lets it go.)",
                            lines.c_str())
                 : yesNoBox("This was typed in data entry for another race before the link to the server was lost. "
                            "The server's race is not that race now, so it is put in no record:\n%s\n"
                            "Copy it to the clipboard? (No lets it go.)",
                            lines.c_str());
    if (answer == 'Y' && !putOnClipboard(lines)) warningBox("The clipboard could not be opened:\n%s", lines.c_str());
}

std::string ClientConnection::text() const {
    if (race_.isOpen()) return {};
    const std::string server = start_.address + ":" + std::to_string(start_.port);
    if (fetch_) return "Opening the race of " + server + " ...";
    if (attempt_) return "Connecting to " + server + " ...";
    if (connectTimer_.IsRunning() && !start_.address.empty())
        return linkLost_ ? "The link to " + server + " was lost: connecting again ..." : "Connecting to " + server + " ...";
    return {};
}
