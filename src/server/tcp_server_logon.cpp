// The log-on handshake of a connection ("Hello"), the database name it ends with, "Ping" and
// "RaceId".

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/protocol/protocol_words.h"
#include "core/race_paths.h"
#include "core/status_text.h"
#include "core/version.h"
#include "racedb/race_identity.h"
#include "server/password_hash.h"
#include "server/server_settings.h"
#include "server/server_shared.h"
#include "server/tcp_server.h"

using namespace protocol;

void TCPServer::sendDatabaseName() { sendText(raceName); }

void TCPServer::ping(const Message&) {
    DebugLog("Get PING. Send database name");
    sendDatabaseName();
}

void TCPServer::raceId(const Message&) {
    const std::string identity = openRaceIdentity();
    if (identity.empty()) sendNak();
    else sendText(identity);
}

std::optional<std::string> TCPServer::receiveHandshake() {
    std::string text;
    ConnectionSocket::Result r = socket_.receiveOnce(text, kHandshakeLimit, deadline());
    if (r == ConnectionSocket::Result::Ok) return text;
    DebugLog("Problem getting user logon. er: %d", static_cast<int>(r));
    endConnection();
    return std::nullopt;
}

void TCPServer::logOn(const ClientLogon& logon, const RoleRecord& role) {
    standing_ = Standing::Proven;
    std::lock_guard lock(logonMutex_);
    logon_ = ClientLogon{logon.logon, std::string(), logon.role};
    role_ = role;
    loggedOn_ = true;
}

void TCPServer::refuseWrongTry(const std::string& name, std::optional<LogonThrottle::Check>& check) {
    if (standing_ == Standing::Checking) standing_ = Standing::Unproven;
    const LogonThrottle::Clock::time_point turn = check->failed();
    check.reset();
    std::chrono::milliseconds waited{0};
    const bool answered = shared_.throttle.awaitWrongAnswer(
        name, turn, [this] { return stopping_.load() || socket_.peerGone(); }, waited);
    logonGrace_ += waited;
    if (answered) sendNak();
    endConnection();
}

bool TCPServer::takeLogonPlace(const std::string& logon) {
    const int most = shared_.connectionsPerLogon.load();
    logonPlace_ = shared_.logonLinks.take(logon, most);
    if (logonPlace_) return true;
    const LimitRefusal refusal{ConnectionLimit::PerLogon, most};
    logWrite(LOG_WARNING, QV_HERE, __LINE__,
             "Refused the log-on of \"" + printableText(logon) + "\" from '" + clientName() + "' (" + peerAddress_ +
                 "): " + limitLogText(refusal));
    sendText(limitRefusalReply(refusal));
    endConnection();
    return false;
}

void TCPServer::Hello(const Message& m) {
    DebugLog("Got \"Hello\" from client");
    // A new log-on holds no place among a logon's connections until its password is right.
    logonPlace_.release();
    {
        // A new handshake starts from nothing, also on a logged-on connection, and has the
        // log-on time-out from now.
        std::lock_guard lock(logonMutex_);
        logonStarted_ = std::chrono::steady_clock::now();
        logonGrace_ = std::chrono::milliseconds(0);
        loggedOn_ = false;
        logon_ = ClientLogon{};
        role_ = RoleRecord::withoutRights("");
    }
    std::optional<std::string> version = m.field(1);
    if (!version || !m.endsAfter(2)) {
        sendNak();
        setStatusText("ERROR: QVClient tried to log in with old version");
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "\"" + clientName() + "\" sent no version");
        endConnection();
        return;
    }
    if (*version != getVersionString()) {
        sendText(kVersionError + getVersionString());
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "\"" + clientName() + "\" runs another version");
        endConnection();
        return;
    }

    std::shared_ptr<const ClientsTable> clients = shared_.tables.clients();
    std::shared_ptr<const RolesTable> roles = shared_.tables.roles();
    if (clients->entries.empty()) {
        // Without logons only the local machine is served, unless the timer allows others.
        if (!shared_.settings.allowClientsWithoutLogon && !isLoopbackAddress(peerAddress_)) {
            logWrite(LOG_WARNING, QV_HERE, __LINE__,
                     "No logons are set up: refused \"" + clientName() + "\" (" + peerAddress_ + ")");
            sendNak();
            endConnection();
            return;
        }
        DebugLog("No login required. Send database name");
        const RoleRecord* fallback = roles->findEntryByName("Default");
        logOn(ClientLogon{}, fallback ? *fallback : RoleRecord());
        sendDatabaseName();
        return;
    }

    DebugLog("LogonRequired");
    if (!sendText(kLogonRequired)) return;
    std::optional<std::string> answer = receiveHandshake();
    if (!answer) return;
    Message logonMessage(*answer);
    if (logonMessage.command() != kLogon) {
        DebugLog("Expected \"Login\". Got %s", logonMessage.command().c_str());
        sendNak();
        endConnection();
        return;
    }

    const std::string name = logonMessage.text(1);
    std::optional<std::string> password = logonMessage.field(2);
    // A try at a name its address got wrong waits for the address's turn, after the delay its
    // wrong ones earned; a try at any other name is checked at once. A right password is then
    // answered at once, a wrong one in the address's turn and then its turn at the name.
    // Neither wait counts against the log-on time-out, and a try whose connection closes
    // leaves its wait.
    auto abandoned = [this] { return stopping_.load() || socket_.peerGone(); };
    std::optional<LogonThrottle::Check> check = shared_.throttle.awaitCheck(peerAddress_, name, abandoned);
    if (!check) {
        endConnection();
        return;
    }
    logonGrace_ += check->waited;
    // A client whose password is being checked keeps its place, and one that showed a right
    // password has earned it.
    if (standing_ == Standing::Unproven) standing_ = Standing::Checking;

    const ClientLogon* entry = clients->findEntryByName(name);
    if (!entry) {
        // The name is not written: a password typed into the name field would be kept.
        DebugLog("Could not find the user that \"%s\" named.", clientName_.c_str());
        refuseWrongTry(name, check);
        return;
    }
    if (entry->password.empty()) {
        DebugLog("User \"%s\" has no password and cannot log on.", name.c_str());
        refuseWrongTry(name, check);
        return;
    }
    if (!password || password->empty()) {
        if (standing_ == Standing::Checking) standing_ = Standing::Unproven;
        // The client may start again with "Hello".
        DebugLog("Client did not send password but is required to");
        sendNak();
        return;
    }
    if (!verifyPassword(entry->password, *password)) {
        DebugLog("Client sent a wrong password for \"%s\".", name.c_str());
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 "Wrong password for \"" + printableText(name) + "\" from " + peerAddress_);
        refuseWrongTry(name, check);
        return;
    }
    check->succeeded();  // the address's next try need not wait for this client's answers
    standing_ = Standing::Proven;
    DebugLog("User is okay");
    if (!takeLogonPlace(entry->logon)) return;

    // A logon whose role is missing gets no rights.
    const RoleRecord* found = roles->findEntryByName(entry->role);
    RoleRecord role = found ? *found : RoleRecord::withoutRights(entry->role);
    if (!found)
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "No role \"" + entry->role + "\" for \"" + name + "\"");
    DebugLog("Send user's role: %s", entry->role.c_str());
    if (!sendText(std::string(kRole) + "|" + entry->role)) return;
    std::optional<std::string> ack = receiveHandshake();
    if (!ack) return;
    if (ack->compare(0, 3, kAck) != 0) {
        DebugLog("Did not get ACK back from Client. Shut client down");
        sendNak();
        endConnection();
        return;
    }
    auto record = packRoleRecord(role);
    if (!sendBytes(std::string_view(reinterpret_cast<const char*>(record.data()), record.size()))) return;
    ack = receiveHandshake();
    if (!ack) return;
    if (ack->compare(0, 3, kAck) != 0) {
        DebugLog("Did not get ACK back from Client. Shut client down");
        sendNak();
        endConnection();
        return;
    }
    DebugLog("Logon successful. Send database name:%s", raceName.c_str());
    logOn(*entry, role);
    sendDatabaseName();
}
