#include "server/tcp_server.h"

#include "core/debug_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/event_log.h"
#include "core/protocol/protocol_words.h"
#include "core/protocol/wire_ints.h"
#include "core/status_text.h"
#include "platform/tcp_socket.h"
#include "racedb/desk_insertions.h"
#include "racedb/record_engine.h"
#include "racedb/work_database.h"
#include "server/client_listing_run.h"
#include "server/connection_links.h"
#include "server/server_shared.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>

using namespace protocol;

namespace {

// Letters, digits, '.' and '-' of the name; "client" when none is left.
std::string safeFileName(const std::string& name) {
    std::string out;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') out.push_back(c);
    while (!out.empty() && out.front() == '.') out.erase(out.begin());
    return out.empty() ? "client" : out;
}

}  // namespace

std::string printableText(const std::string& text) {
    std::string out = text.substr(0, 40);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    if (text.size() > out.size()) out += "...";
    return out;
}

TCPServer::TCPServer(int socket, std::string clientName, std::string peerAddress, ServerShared& shared)
    : shared_(shared),
      socket_(socket),
      clientName_(std::move(clientName)),
      peerAddress_(std::move(peerAddress)),
      outputName_(safeFileName(clientName_)),
      started_(std::chrono::steady_clock::now()),
      logonStarted_(started_),
      lastHeard_(started_.time_since_epoch().count()),
      enterLink_(std::make_unique<EnterLink>(*this)),
      listingLink_(std::make_unique<ListingLink>(*this)) {
    DebugLog("Starting up TCPServer");
    // A record of a few kilobytes comes whole within the log-on time-out from any workstation.
    socket_.setPieceWait(std::chrono::seconds(shared_.settings.logonTimeoutSeconds));
    // A machine gone without a word loses its connection within the bound, also while the
    // connection waits for a person at the desk.
    if (!platform::findLostPeerWithin(socket, std::chrono::seconds(shared_.settings.lostLinkSeconds)))
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 "The system refused to watch the connection of '" + clientName_ + "' (" + peerAddress_ +
                     ") for a lost link: error " + std::to_string(errno));
}

TCPServer::~TCPServer() {
    closeConnection();
    join();
}

int TCPServer::CreateAndStartTread() {
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__, "Failed to create the TCPServer thread");
        alive_ = false;
        return kErrThreadStart;
    }
    std::ostringstream id;
    id << thread_.get_id();
    logWrite(LOG_INFO, QV_HERE, __LINE__, "Created the TCPServer thread id " + id.str());
    return 0;
}

void TCPServer::closeConnection() {
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    socket_.interrupt();
}

void TCPServer::endAfterRequest() {
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    socket_.stopReceiving();
}

void TCPServer::join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

std::string TCPServer::clientName() const {
    std::lock_guard lock(nameMutex_);
    return clientName_;
}

void TCPServer::nameFound(const std::string& name) {
    std::lock_guard lock(nameMutex_);
    clientName_ = name;
}

std::chrono::steady_clock::time_point TCPServer::lastHeard() const {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastHeard_.load()));
}

ClientLogon TCPServer::logon() const {
    std::lock_guard lock(logonMutex_);
    return ClientLogon{logon_.logon, std::string(), logon_.role};
}

bool TCPServer::loggedOn() const {
    std::lock_guard lock(logonMutex_);
    return loggedOn_;
}

ConnectionSocket::Deadline TCPServer::deadline() const {
    if (loggedOn_) return std::nullopt;
    return logonStarted_ + std::chrono::seconds(shared_.settings.logonTimeoutSeconds) + logonGrace_;
}

void TCPServer::Run() {
    DebugLog("Starting new thread");
    // What a request would tell in a box (a file the server cannot write) is a notice on the
    // server's screen: no box waits for the timer while a workstation waits for its answer.
    const NoticeBoxesScope noticesOnly;
    // The desk the client is: the edits it leaves open end with this session.
    const DeskOfThread desk;
    try {
        database_ = newWorkDatabase();
        if (!database_) throw std::runtime_error("Can't open Enter");
        recordLength_ = database_->recordLength;
        cursor_ = std::make_unique<RemoteEnter>(-1, *enterLink_, *database_);
        if (openSession())
            while (!end_ && !stopping_) turn();
    } catch (const std::exception& e) {
        logWrite(LOG_FATAL, QV_HERE, __LINE__, std::string("Exception occurred: ") + e.what());
    } catch (...) {
        logWrite(LOG_FATAL, QV_HERE, __LINE__, "Exception occurred");
    }
    listing_.reset();
    cursor_.reset();
    database_.reset();
    // However the session ends, the insertions its desk left open go: the placeholder of an
    // edit nobody can finish is never a place of the results.
    if (const int taken = endDeskInsertions(desk.desk()); taken > 0)
        logWrite(LOG_INFO, QV_HERE, __LINE__,
                 "\"" + clientName() + "\" left " + std::to_string(taken) + " insertion(s) open; taken out");
    if (socket_.slowPeer())
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 "\"" + clientName() + "\" (" + peerAddress_ + ") was cut off: what it sent did not come whole within " +
                     std::to_string(shared_.settings.logonTimeoutSeconds) + " seconds");
    else if (socket_.lastError() == ETIMEDOUT)
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 "\"" + clientName() + "\" (" + peerAddress_ + ") stopped answering: its machine was not heard for " +
                     std::to_string(shared_.settings.lostLinkSeconds) + " seconds, and its connection was ended");
    setStatusText("\"%s\" terminating", clientName().c_str());
    logWrite(LOG_INFO, QV_HERE, __LINE__, "TCP thread terminating");
    socket_.close();
    logonPlace_.release();
    alive_ = false;
}

bool TCPServer::openSession() {
    // A TLS client opens with a handshake record (0x16); a plain one with its "Hello".
    std::optional<unsigned char> first = socket_.peekFirstByte(deadline());
    if (!first) {
        DebugLog("Connection closed");
        return false;
    }
    if (*first == 0x16) {
        if (!shared_.tls || !socket_.startTls(shared_.tls->context(), deadline())) {
            logWrite(LOG_WARNING, QV_HERE, __LINE__,
                     "TLS handshake with \"" + clientName() + "\" (" + peerAddress_ + ") failed");
            return false;
        }
        DebugLog("\"%s\" speaks TLS", clientName().c_str());
        return true;
    }
    if (!shared_.acceptPlainClients) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 "Refused \"" + clientName() + "\" (" + peerAddress_ + "): plain-text clients are not accepted");
        sendNak();
        return false;
    }
    return true;
}

void TCPServer::turn() {
    ConnectionState state = state_;
    state_ = ConnectionState::Command;
    switch (state) {
    case ConnectionState::Command: commandTurn(); break;
    case ConnectionState::ListingAcknowledge: listingAcknowledgeTurn(); break;
    case ConnectionState::FileUpload: fileUploadTurn(); break;
    case ConnectionState::RecordUpload: recordUploadTurn(); break;
    case ConnectionState::SearchAcknowledge:
    case ConnectionState::DistinctAcknowledge: searchAcknowledgeTurn(); break;
    case ConnectionState::LookUpUpload: lookUpUploadTurn(); break;
    }
}

void TCPServer::commandTurn() {
    std::string text;
    switch (socket_.receiveOnce(text, kRequestLimit, deadline())) {
    case ConnectionSocket::Result::Ok:
        lastHeard_ = std::chrono::steady_clock::now().time_since_epoch().count();
        break;
    case ConnectionSocket::Result::TimedOut:
        // A peer cut off as slow is logged once, at the end of the connection.
        if (!socket_.slowPeer())
            logWrite(LOG_INFO, QV_HERE, __LINE__,
                     "\"" + clientName() + "\" did not log on within " +
                         std::to_string(shared_.settings.logonTimeoutSeconds) + " seconds");
        endConnection();
        return;
    case ConnectionSocket::Result::Failed:
        // A lost link is logged once, at the end of the connection.
        if (socket_.lastError() != ETIMEDOUT)
            logWrite(LOG_ERROR, QV_HERE, __LINE__, "recv failed with error " + std::to_string(socket_.lastError()));
        DebugLog("Terminating");
        endConnection();
        return;
    case ConnectionSocket::Result::Closed:
        DebugLog("Connection closed");
        endConnection();
        return;
    }
    // A client whose log-on was refused answers "NAK" before it says "Hello" again; both may
    // come in one receive.
    if (!loggedOn_ && text.compare(0, 3, kNak) == 0) {
        text.erase(0, 3);
        if (text.empty()) return;
    }
    if (text.size() >= kRequestLimit) {
        refuseFraming("a request that fills the receive buffer");
        return;
    }
    if (socket_.readable(0)) {
        refuseFraming("more than one request in one receive");
        return;
    }
    if (text.find('\0') != std::string::npos) {
        refuse("", "a request with a NUL byte");
        return;
    }
    carryOut(Message(text));
}

// ---- Replies ----

bool TCPServer::sendBytes(std::string_view bytes) {
    if (socket_.sendAll(bytes)) return true;
    DebugLog("Send to \"%s\" failed", clientName().c_str());
    return false;
}

bool TCPServer::sendAck() { return sendBytes(kAck); }

bool TCPServer::sendNak() { return sendBytes(kNak); }

bool TCPServer::sendInt(int value) { return sendBytes(intBytes(value)); }

bool TCPServer::sendText(const std::string& text) { return sendBytes(text); }

void TCPServer::refuse(const std::string& request, const std::string& why) {
    logRefusal("Refused \"" + printableText(request) + "\" of \"" + clientName() + "\": " + why);
    sendNak();
    endAfterRefusals();
}

void TCPServer::logRefusal(const std::string& text) {
    if (loggedOn_) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, text);
        return;
    }
    // Before log-on a peer's refusals cost at most one line a second.
    ++refusalsBeforeLogOn_;
    const auto now = std::chrono::steady_clock::now();
    if (refusalsBeforeLogOn_ > 1 && now - lastRefusalLogged_ < std::chrono::seconds(1)) {
        ++refusalsNotLogged_;
        return;
    }
    std::string line = text;
    if (refusalsNotLogged_ > 0)
        line += " (and " + std::to_string(refusalsNotLogged_) + " more refused since the last line)";
    refusalsNotLogged_ = 0;
    lastRefusalLogged_ = now;
    logWrite(LOG_WARNING, QV_HERE, __LINE__, line);
}

void TCPServer::endAfterRefusals() {
    if (loggedOn_ || refusalsBeforeLogOn_ < kMostRefusalsBeforeLogOn || end_) return;
    logWrite(LOG_WARNING, QV_HERE, __LINE__,
             "Closed \"" + clientName() + "\" (" + peerAddress_ + "): " + std::to_string(refusalsBeforeLogOn_) +
                 " requests refused before log-on" +
                 (refusalsNotLogged_ > 0 ? ", " + std::to_string(refusalsNotLogged_) + " of them not logged" : ""));
    endConnection();
}

bool TCPServer::allowed(bool right, const std::string& request) {
    if (!right) refuse(request, "the role \"" + role_.name + "\" has no right for it");
    return right;
}

void TCPServer::refuseFraming(const char* why) {
    size_t dropped = 0;
    bool quiet = socket_.drainUntilQuiet(100, 5000, dropped);
    logRefusal("Refused " + std::string(why) + " of \"" + clientName() + "\" (" + std::to_string(dropped) +
               " more bytes dropped)");
    if (!quiet) {
        endConnection();
        return;
    }
    sendNak();
    endAfterRefusals();
}

std::optional<int> TCPServer::numberField(const Message& m, size_t i) {
    if (!m.field(i)) return 0;
    return m.strictNumber(i);
}

bool TCPServer::receiveExact(char* buffer, size_t n) {
    // Bytes a request announced come without long pauses: a peer that stops sending them
    // holds nothing for long.
    const ConnectionSocket::Deadline end =
        loggedOn_ ? std::chrono::steady_clock::now() + std::chrono::seconds(shared_.settings.replyTimeoutSeconds)
                  : deadline();
    switch (socket_.receiveExact(buffer, n, end)) {
    case ConnectionSocket::Result::Ok: return true;
    case ConnectionSocket::Result::TimedOut:
        if (!socket_.slowPeer())
            logWrite(LOG_WARNING, QV_HERE, __LINE__,
                     "\"" + clientName() + "\" (" + peerAddress_ + ") stopped sending what it announced");
        break;
    default: DebugLog("Connection closed"); break;
    }
    endConnection();
    return false;
}

// ---- Exchanges of the cursor and the listing run ----

char TCPServer::askClient(const std::string& text) {
    if (stopping_ || !sendText(text)) return 'N';
    char answer = 'N';
    if (socket_.receiveExact(&answer, 1) != ConnectionSocket::Result::Ok) return 'N';
    return answer;
}

std::optional<int> TCPServer::receiveInt() {
    char bytes[4];
    if (socket_.receiveExact(bytes, 4) != ConnectionSocket::Result::Ok) return std::nullopt;
    return readInt(bytes);
}

std::optional<std::string> TCPServer::receiveReply(size_t maxLength) {
    std::string text;
    if (socket_.receiveOnce(text, maxLength) != ConnectionSocket::Result::Ok) return std::nullopt;
    return text;
}

bool TCPServer::sendIndexBrowse(const std::vector<int>& records) {
    if (!sendText(std::string(kIndexBrowse) + "|" + std::to_string(records.size()))) return false;
    if (!receiveReply(24)) return false;
    return records.empty() || sendBytes(intArrayBytes(records));
}
