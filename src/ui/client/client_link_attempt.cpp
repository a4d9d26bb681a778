// The connect cycle and the log-on: each connect and log-on runs on a thread of the link's own
// (LinkAttempt), the status bar saying whom it waits for, so that a server that no longer
// answers never holds the window; "Close connection" and closing the window give it up at once.

#include "ui/client/client_connection.h"

#include "client/core/client_settings.h"
#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/status_text.h"
#include "core/version.h"
#include "client/core/refusal_text.h"
#include "ui/client/client_device_work.h"
#include "ui/client/connect_dialogs.h"

ClientConnection::ClientConnection(ConnectStart start, ConnectionHost& host, ClientDeviceWork& devices)
    : host_(host), devices_(devices), start_(std::move(start)), connectTimer_(this) {
    Bind(wxEVT_TIMER, &ClientConnection::onTimer, this);
}

ClientConnection::~ClientConnection() = default;

void ClientConnection::startCycle() { connectTimer_.StartOnce(200); }

void ClientConnection::stopCycle() { connectTimer_.Stop(); }

void ClientConnection::stop() {
    cancelLinkAttempt();
    fetch_.reset();
    connectTimer_.Stop();
}

void ClientConnection::onTimer(wxTimerEvent&) {
    connectStep();
    if (!race_.isOpen() && !connectTimer_.IsRunning()) connectTimer_.StartOnce(5000);
}

void ClientConnection::connectStep() {
    // A step asks questions in modal boxes: a timer tick meanwhile does not start another.
    if (inStep_ || race_.isOpen()) return;
    inStep_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{inStep_};
    // A connect still running is waited for; logged on without a race, the race is tried again.
    if (attempt_) return;
    if (link_) {
        startRaceFetch();
        return;
    }
    if (askForServer_) {
        askForServer_ = false;
        ConnectDialog dialog(frame_, start_.address, start_.port);
        if (dialog.ShowModal() != wxID_OK) return;
        if (!saveServerAddress(start_.address, start_.port)) DebugLog("The server's address was not saved");
    }
    if (start_.port == 0 || start_.address.empty()) return;
    if (!prepareClientWorkFolder(clientWorkFolder(start_.address, start_.port))) return;
    startLinkAttempt();
}

LogonQuestions ClientConnection::logonQuestions() {
    LogonQuestions q;
    q.askLogon = [this](std::string& name, std::string& password) {
        LogonDialog dialog(frame_, name, password);
        return dialog.ShowModal() == wxID_OK;
    };
    q.warn = [](const std::string& text) { warningBox("%s", text.c_str()); };
    q.trustServer = [](const std::string& server, const std::string& fingerprint) {
        return yesNoDefaultNoBox("The server %s is new to this workstation.\nIts certificate's fingerprint is\n%s\n\n"
                                 "Check it against the fingerprint shown on the server. Trust this server?",
                                 server.c_str(), fingerprint.c_str()) == 'Y';
    };
    return q;
}

void ClientConnection::startLinkAttempt() {
    LinkAttempt::Request request;
    request.address = start_.address;
    request.port = start_.port;
    request.options.replyTimeout = std::chrono::seconds(start_.replyTimeoutSeconds);
    request.version = getVersionString();
    request.savedName = start_.savedLogin;
    // The name given with "/login=" or typed before is offered again on every try, else the
    // one last confirmed in the logon dialog.
    request.offeredName = !logonName_.empty()          ? logonName_
                          : !start_.savedLogin.empty() ? start_.savedLogin
                                                       : savedLogonName();
    setStatusText("Connecting to %s:%d ...", start_.address.c_str(), start_.port);
    attempt_ = std::make_unique<LinkAttempt>(
        std::move(request), logonQuestions(), [this](std::function<void()> task) { CallAfter(std::move(task)); },
        [this](LinkAttempt::Result result) { linkAttemptDone(std::move(result)); });
}

void ClientConnection::cancelLinkAttempt() {
    if (!attempt_) return;
    logWrite(LOG_INFO, QV_HERE, __LINE__,
             "Connecting to " + start_.address + ":" + std::to_string(start_.port) + " given up");
    attempt_.reset();
    setStatusText("%s", "");
}

void ClientConnection::closeByPerson() {
    // Given up while connecting: no further tries until asked.
    if (attempt_) connectTimer_.Stop();
    if (close(CloseReason::Asked)) linkLost_ = false;
}

void ClientConnection::linkAttemptDone(LinkAttempt::Result result) {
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
        logWrite(LOG_INFO, QV_HERE, __LINE__,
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
    logWrite(LOG_INFO, QV_HERE, __LINE__,
             "Logged on to " + link_->serverName() + " as \"" + link_->logonName() + "\", role \"" +
                 link_->roleName() + "\"");
    startRaceFetch();
}

std::string ClientConnection::logonShown() const {
    const std::string name = link_ ? link_->logonName() : std::string();
    return name.empty() ? "(no name)" : name;
}

void ClientConnection::showRefusal(const std::string& request) {
    if (!link_) return;
    const std::string text = refusalText(request, link_->role());
    logWrite(LOG_WARNING, QV_HERE, __LINE__, text);
    setStatusText("%s", text.c_str());
    wxBell();
}

void ClientConnection::beat(long ticks) {
    if (ticks % 5 != 0) return;
    const bool on = (ticks / 5) % 2 == 0;
    setPaneText(ui::StatusPane::Clients, link_ && on ? "connected" : "");
    // The keep-alive's ping goes from the link's own thread; a link found lost meanwhile tells
    // its lost handler, which hands the loss to this thread.
    if (ticks % 25 == 0 && link_ && link_->loggedOn()) (void)link_->pingIfIdle();
}
