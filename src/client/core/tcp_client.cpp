#include "client/core/tcp_client.h"

#include "client/core/client_settings.h"
#include "client/core/refusal_text.h"
#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/protocol/logon_replies.h"
#include "core/protocol/protocol_words.h"
#include "core/protocol/request_forms.h"

#include <openssl/crypto.h>

using namespace protocol;

namespace {

// Wipes a text that held a password.
void wipe(std::string& secret) {
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

}  // namespace

TCPClient::TCPClient(std::string address, int port, LinkOptions options, bool connectNow)
    : address_(std::move(address)), port_(port), options_(options) {
    if (connectNow) (void)connect();
}

bool TCPClient::connect() {
    const auto deadline = replyDeadline();
    Status s = socket_.connectTo(address_, port_, deadline, options_.lookup);
    if (s == Status::Ok && options_.tls) s = socket_.startTls(deadline);
    if (s != Status::Ok) {
        lastError_ = socket_.lastError();
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "Cannot connect to " + serverName() + ": " + lastError_);
        socket_.close();
    }
    DebugLog("Client connected to %s on port %d%s", address_.c_str(), port_,
             socket_.isOpen() ? (socket_.tls() ? " (TLS)" : " (plain text)") : " failed");
    return socket_.isOpen();
}

TCPClient::~TCPClient() {
    stopOpeningReadsLink();
    stopWatching();
    socket_.close();
}

std::string TCPClient::serverName() const { return address_ + ":" + std::to_string(port_); }

LinkSocket::Deadline TCPClient::replyDeadline() const { return std::chrono::steady_clock::now() + options_.replyTimeout; }

void TCPClient::setLostHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard lock(lostMutex_);
    onLost_ = std::move(handler);
}

void TCPClient::setRefusedHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard lock(lostMutex_);
    // A request refused on the clock's connection is told as one refused on this link.
    if (TCPClient* reads = readsLink()) reads->setRefusedHandler(handler);
    onRefused_ = std::move(handler);
}

void TCPClient::markLost(const std::string& why) {
    lastError_ = why;
    if (lost_.exchange(true)) return;
    logWrite(LOG_WARNING, QV_HERE, __LINE__, "The link to " + serverName() + " is lost: " + why);
    socket_.close();
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard lock(lostMutex_);
        handler = onLost_;
    }
    if (handler && loggedOn_) handler(why);
}

bool TCPClient::send(std::string_view bytes) {
    if (lost_ || !socket_.isOpen()) return false;
    idle_ = false;
    if (socket_.sendAll(bytes, replyDeadline()) == Status::Ok) return true;
    markLost(socket_.lastError());
    return false;
}

std::optional<std::string> TCPClient::receiveText(size_t limit, const std::vector<std::string_view>& closedWords) {
    return receiveTextUntil(limit, [&](std::string_view text) { return textProgress(text, closedWords); });
}

std::optional<std::string> TCPClient::receiveTextUntil(size_t limit, const TextForm& form, bool patient) {
    if (lost_ || !socket_.isOpen()) return std::nullopt;
    auto deadline = replyDeadline();
    std::string text;
    Status s = socket_.receiveSome(text, limit, deadline);
    // A server gone shows as a closed or broken connection, never as silence alone.
    while (patient && s == Status::TimedOut && !socket_.peerGone()) {
        deadline = replyDeadline();
        s = socket_.receiveSome(text, limit, deadline);
    }
    bool closedAfter = false;
    while (s == Status::Ok && text.size() < limit) {
        TextProgress progress = form(text);
        if (progress == TextProgress::Done) break;
        // The beginning of a closed word waits for the rest within the reply's deadline; any
        // other text is whole once the server has been quiet for the settle time.
        const auto settled = std::chrono::steady_clock::now() + options_.settleTime;
        Status more = socket_.receiveSome(text, limit - text.size(),
                                          progress == TextProgress::Prefix ? deadline : std::min(deadline, settled));
        if (more == Status::TimedOut) break;
        // A server that ends the connection after its answer ("ERROR: ..."): the answer is whole.
        if (more == Status::Closed) {
            closedAfter = true;
            break;
        }
        s = more;
    }
    if (s != Status::Ok) {
        markLost(socket_.lastError());
        return std::nullopt;
    }
    if (closedAfter) markLost("the server closed the connection");
    return text;
}

std::optional<std::string> TCPClient::receiveExact(size_t n) {
    if (lost_ || !socket_.isOpen()) return std::nullopt;
    std::string bytes;
    if (Status s = socket_.receiveExact(bytes, n, replyDeadline()); s != Status::Ok) {
        markLost(socket_.lastError() + " (" + std::to_string(bytes.size()) + " of " + std::to_string(n) + " bytes)");
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> TCPClient::receiveUntilQuiet(size_t limit) {
    if (lost_ || !socket_.isOpen()) return std::nullopt;
    std::string bytes;
    while (bytes.size() < limit) {
        const auto quietBy = std::chrono::steady_clock::now() + options_.settleTime;
        const Status s = socket_.receiveSome(bytes, limit - bytes.size(), quietBy);
        if (s == Status::TimedOut) break;
        if (s != Status::Ok) {
            markLost(socket_.lastError());
            return std::nullopt;
        }
    }
    return bytes;
}

bool LinkExchange::send(std::string_view bytes) { return link_.send(bytes); }

void LinkExchange::refused(std::string_view request) {
    const std::string text(request.substr(0, protocol::kRequestLimit));
    logWrite(LOG_INFO, QV_HERE, __LINE__, "The server refused " + text.substr(0, text.find('|')));
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard lock(link_.lostMutex_);
        handler = link_.onRefused_;
    }
    if (handler) handler(text);
}

std::optional<std::string> LinkExchange::receiveText(size_t limit, const std::vector<std::string_view>& closedWords) {
    return link_.receiveText(limit, closedWords);
}

std::optional<std::string> LinkExchange::receiveTextUntil(size_t limit, const TextForm& form) {
    return link_.receiveTextUntil(limit, form);
}

std::optional<std::string> LinkExchange::receiveTextWhileAlive(size_t limit) {
    return link_.receiveTextUntil(
        limit, [](std::string_view text) { return textProgress(text, {}); }, true);
}

std::optional<std::string> LinkExchange::receiveExact(size_t n) { return link_.receiveExact(n); }

std::optional<std::string> LinkExchange::receiveUntilQuiet(size_t limit) { return link_.receiveUntilQuiet(limit); }
bool LinkExchange::nothingMore() {
    if (link_.lost_ || !link_.socket_.isOpen()) return false;
    std::string extra;
    switch (link_.socket_.receiveSome(extra, 1, std::chrono::steady_clock::now())) {
    case LinkSocket::Status::TimedOut: return true;
    case LinkSocket::Status::Ok: return false;
    // The reply came whole before the server went: it stands, the link does not.
    case LinkSocket::Status::Closed: link_.markLost("the server closed the connection"); return true;
    case LinkSocket::Status::Failed: break;
    }
    link_.markLost(link_.socket_.lastError());
    return false;
}

void LinkExchange::fail(const std::string& why) { link_.markLost(why); }

void LogonAnswers::forgetPassword() {
    wipe(password);
    credentialsGiven = false;
}

TCPClient::PinCheck TCPClient::checkPin(const LogonQuestions& questions, LogonAnswers* answers) {
    if (!socket_.tls()) return PinCheck::Known;
    const std::string fingerprint = socket_.serverFingerprint();
    const std::string pinned = pinnedFingerprint(serverName());
    if (pinned == fingerprint) return PinCheck::Known;
    if (answers && pinned.empty() && answers->trustedFingerprint == fingerprint) return PinCheck::Known;
    if (!pinned.empty()) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 "The certificate of " + serverName() + " is not the one trusted before: " + fingerprint);
        if (questions.warn)
            questions.warn("The server " + serverName() +
                           " shows another certificate than the one trusted before.\nFingerprint: " + fingerprint +
                           "\nThe connection is refused. If the server was set up again, forget its certificate "
                           "with Tools > Trusted servers and connect again.");
        return PinCheck::Refused;
    }
    // The server's log-on clock does not run while the person compares the fingerprint.
    if (answers) socket_.close();
    if (!questions.trustServer || !questions.trustServer(serverName(), fingerprint)) return PinCheck::Refused;
    if (answers) answers->trustedFingerprint = fingerprint;
    if (!pinFingerprint(serverName(), fingerprint))
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "The certificate of " + serverName() + " was not saved");
    return PinCheck::TrustedNow;
}

TCPClient::LogonStatus TCPClient::Hello(const std::string& version, const std::string& savedName,
                                        const LogonQuestions& questions, LogonAnswers* answers) {
    std::lock_guard exchange(exchange_);
    auto warn = [&](const std::string& text) {
        if (questions.warn) questions.warn(text);
    };
    if (!connected()) return LogonStatus::NotConnected;
    switch (checkPin(questions, answers)) {
    case PinCheck::Known: break;
    case PinCheck::Refused: socket_.close(); return LogonStatus::UntrustedServer;
    case PinCheck::TrustedNow:
        if (answers) return LogonStatus::Answered;
        break;
    }
    const std::string hello = std::string(kHello) + "|" + version;
    DebugLog("%s", hello.c_str());
    if (!send(hello)) return LogonStatus::NotConnected;
    std::optional<std::string> reply = receiveText(kHelloReplyLimit, {kNak, kLogonRequired});
    if (!reply) return LogonStatus::NotConnected;
    HelloReply answer = parseHelloReply(*reply);
    switch (answer.kind) {
    case HelloReply::Kind::Refused:
        // A refusal for one of the server's limits names it; any other is the server's word.
        if (const std::optional<LimitRefusal> limit = parseLimitRefusal(*reply)) warn(limitRefusalText(*limit));
        else warn("Problem logging on");
        return LogonStatus::Refused;
    case HelloReply::Kind::OtherVersion:
        warn("ERROR: Versions do not match\nQVServer: " + answer.text + "\nQVClient: " + version);
        return LogonStatus::OtherVersion;
    case HelloReply::Kind::DatabaseName: {
        // A server without users: the default role, with every right. The desk goes by the
        // name it offered (the one given or kept), which the caption shows.
        std::lock_guard lock(stateMutex_);
        logonName_ = (answers && !answers->name.empty() ? answers->name : savedName).substr(0, kLogonNameLength);
        role_ = RoleRecord();
        roleName_ = role_.name;
        databaseName_ = answer.text;
        loggedOn_ = true;
        return LogonStatus::Ok;
    }
    case HelloReply::Kind::LogonRequired: break;
    }

    std::string name;
    std::string password;
    const bool given = answers && answers->credentialsGiven;
    if (given) {
        name = answers->name;
        password = answers->password;
        answers->forgetPassword();
    } else if (!savedName.empty()) {
        // The saved name is tried with an empty password.
        name = savedName.substr(0, kLogonNameLength);
        if (!send(logonRequest(name, ""))) return LogonStatus::NotConnected;
        reply = receiveText(kLogonReplyLimit, {kNak});
        if (!reply) return LogonStatus::NotConnected;
        if (parseRoleReply(*reply)) {
            {
                std::lock_guard lock(stateMutex_);
                logonName_ = name;
            }
            return finishLogon(*reply, questions);
        }
        if (const std::optional<LimitRefusal> limit = parseLimitRefusal(*reply)) {
            warn(limitRefusalText(*limit));
            return LogonStatus::Refused;
        }
        // The dialog asks on a connection of its own.
        if (!answers) {
            if (!send(kNak) || !send(hello)) return LogonStatus::NotConnected;
            reply = receiveText(kHelloReplyLimit, {kNak, kLogonRequired});
            if (!reply) return LogonStatus::NotConnected;
            if (*reply != kLogonRequired) {
                warn("Problem logging in");
                return LogonStatus::Refused;
            }
        }
    }
    if (!given) {
        // The server's log-on clock does not run while the person types.
        if (answers) {
            socket_.close();
            name = answers->name;
        }
        if (!questions.askLogon || !questions.askLogon(name, password)) {
            wipe(password);
            return LogonStatus::Cancelled;
        }
        if (answers) {
            answers->name = name.substr(0, kLogonNameLength);
            answers->password = password;
            answers->credentialsGiven = true;
            wipe(password);
            return LogonStatus::Answered;
        }
    }
    name = name.substr(0, kLogonNameLength);
    std::string request = logonRequest(name, password.substr(0, kLogonNameLength));
    wipe(password);
    const bool sent = send(request);
    wipe(request);
    // Neither the name nor the password is written: a password typed into the name field
    // would be kept.
    DebugLog("Logon|...|...|end");
    if (!sent) return LogonStatus::NotConnected;
    reply = receiveText(kLogonReplyLimit, {kNak});
    if (!reply) {
        // No answer is no refusal: the password was never judged.
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 "The log-on of \"" + name + "\" to " + serverName() + " got no answer: " + lastError_);
        warn(kLogonTimedOutText);
        return LogonStatus::TimedOut;
    }
    if (const std::optional<LimitRefusal> limit = parseLimitRefusal(*reply)) {
        // The password was right: the logon holds all the connections the server gives one.
        warn(limitRefusalText(*limit));
        return LogonStatus::Refused;
    }
    if (!parseRoleReply(*reply)) {
        warn("Invalid Logon or password");
        (void)send(kNak);
        return LogonStatus::WrongLogon;
    }
    {
        std::lock_guard lock(stateMutex_);
        logonName_ = name;
    }
    return finishLogon(*reply, questions);
}

TCPClient::LogonStatus TCPClient::finishLogon(std::string_view roleReply, const LogonQuestions&) {
    std::optional<std::string> roleName = parseRoleReply(roleReply);
    if (!roleName) {
        (void)send(kNak);
        return LogonStatus::BadRoleRecord;
    }
    if (!send(kAck)) return LogonStatus::NotConnected;
    std::optional<std::string> record = receiveExact(kRoleRecordSize);
    std::optional<RoleRecord> role = record ? parseRoleRecord(*record) : std::nullopt;
    if (!role) {
        DebugLog("The role record did not come whole");
        (void)send(kNak);
        return LogonStatus::BadRoleRecord;
    }
    if (!send(kAck)) return LogonStatus::NotConnected;
    std::optional<std::string> name = receiveText(kDatabaseNameReplyLimit, {});
    if (!name) return LogonStatus::NotConnected;
    std::lock_guard lock(stateMutex_);
    role_ = *role;
    roleName_ = *roleName;
    databaseName_ = databaseNameOf(*name);
    loggedOn_ = true;
    return LogonStatus::Ok;
}

bool TCPClient::Ping() {
    std::lock_guard exchange(exchange_);
    DebugLog("Send PING");
    if (!send(kPing)) return false;
    std::optional<std::string> reply = receiveText(requestForm(kPing)->replyLimit, {});
    if (!reply) return false;
    std::lock_guard lock(stateMutex_);
    databaseName_ = databaseNameOf(*reply);
    return true;
}

bool TCPClient::pingIfIdle() {
    if (lost_) return false;
    // The clock's connection has a keep-alive of its own, also while this link's exchange
    // waits for a box; a loss there only sends its work back to this link.
    if (TCPClient* reads = readsLink(); reads && reads->connected()) (void)reads->pingIfIdle();
    if (exchanging_) return true;
    // Idle since the previous call: nothing was sent for a whole period.
    if (!idle_.exchange(true)) return true;
    {
        std::lock_guard lock(watchMutex_);
        if (watcher_.joinable()) {
            pingDue_ = true;
            watchWake_.notify_one();
            return true;
        }
    }
    return Ping();
}

protocol::RoleRecord TCPClient::role() const {
    std::lock_guard lock(stateMutex_);
    return role_;
}

std::string TCPClient::roleName() const {
    std::lock_guard lock(stateMutex_);
    return roleName_;
}

std::string TCPClient::databaseName() const {
    std::lock_guard lock(stateMutex_);
    return databaseName_;
}

std::string TCPClient::logonName() const {
    std::lock_guard lock(stateMutex_);
    return logonName_;
}
