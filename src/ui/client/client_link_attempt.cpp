// The main window's connect and log-on: run on a thread of the link's own (LinkAttempt), the
// status bar saying whom it waits for, so that a server that no longer answers never holds the
// window; "Close connection" and closing the window give it up at once.

#include "ui/client/workstation.h"

#include "core/event_log.h"
#include "core/status_text.h"
#include "core/version.h"
#include "client/core/refusal_text.h"

void Workstation::startLinkAttempt() {
    LinkAttempt::Request request;
    request.address = start_.address;
    request.port = start_.port;
    request.options.replyTimeout = std::chrono::seconds(start_.replyTimeoutSeconds);
    request.version = getVersionString();
    request.savedName = start_.savedLogin;
    // The name given with "/login=" or typed before is offered again on every try.
    request.offeredName = logonName_.empty() ? start_.savedLogin : logonName_;
    setStatusText("Connecting to %s:%d ...", start_.address.c_str(), start_.port);
    attempt_ = std::make_unique<LinkAttempt>(
        std::move(request), logonQuestions(), [this](std::function<void()> task) { CallAfter(std::move(task)); },
        [this](LinkAttempt::Result result) { linkAttemptDone(std::move(result)); });
}

void Workstation::cancelLinkAttempt() {
    if (!attempt_) return;
    logWrite(LOG_INFO, "Workstation::cancelLinkAttempt", __LINE__,
             "Connecting to " + start_.address + ":" + std::to_string(start_.port) + " given up");
    attempt_.reset();
    setStatusText("%s", "");
}

void Workstation::CmCloseConnection(wxCommandEvent&) {
    // Given up while connecting: no further tries until asked.
    if (attempt_) connectTimer_.Stop();
    if (closeConnection(CloseReason::Asked)) linkLost_ = false;
}

void Workstation::linkAttemptDone(LinkAttempt::Result result) {
    attempt_.reset();
    std::unique_ptr<TCPClient> link = std::move(result.link);
    if (!result.reached) {
        setStatusText("No server at %s", link->serverName().c_str());
        return;
    }
    setStatusText("%s", "");
    if (!result.logonName.empty()) logonName_ = result.logonName;
    else if (logonName_.empty()) logonName_ = start_.savedLogin;
    // The saved name is tried once without a password; later steps ask, offering it.
    start_.savedLogin.clear();
    if (result.status != TCPClient::LogonStatus::Ok) {
        logWrite(LOG_INFO, "Workstation::linkAttemptDone", __LINE__,
                 "Log-on to " + link->serverName() + " failed (" + std::to_string(static_cast<int>(result.status)) +
                     ")");
        return;
    }
    // A lost link is handled on the window thread, once, for the link that was lost.
    TCPClient* lost = link.get();
    link->setLostHandler([this, lost](const std::string&) {
        CallAfter([this, lost] {
            if (link_.get() == lost) connectionLost();
        });
    });
    // A request the server refused is told, with the right the role lacks.
    link->setRefusedHandler([this, lost](const std::string& request) {
        CallAfter([this, lost, request] {
            if (link_.get() == lost) showRefusal(request);
        });
    });
    link_ = std::move(link);
    link_->watch();
    // The keep-alive runs on the clock while logged on.
    devices_.startClock();
    logWrite(LOG_INFO, "Workstation::linkAttemptDone", __LINE__,
             "Logged on to " + link_->serverName() + " as \"" + link_->logonName() + "\", role \"" +
                 link_->roleName() + "\"");
    startRaceFetch();
}

void Workstation::showRefusal(const std::string& request) {
    if (!link_) return;
    const std::string text = refusalText(request, link_->role());
    logWrite(LOG_WARNING, "Workstation::showRefusal", __LINE__, text);
    setStatusText("%s", text.c_str());
    wxBell();
}
