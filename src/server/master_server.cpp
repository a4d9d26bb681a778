#include "server/master_server.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/status_text.h"
#include "server/waiting_connections.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <tuple>

namespace {

// Connections that may wait to be accepted (the system caps it at net.core.somaxconn): a
// burst of connections does not make the next workstation's wait for a second try.
constexpr int kListenBacklog = 4096;
// Connections accepted in one turn of the accept loop before the waiting ones are looked at.
constexpr int kAcceptsATurn = 64;
// Connections that may wait for their first byte, for each one the server serves.
constexpr size_t kWaitingPerConnection = 4;

std::string localHostName() {
    char name[32] = "";
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    name[sizeof name - 1] = '\0';
    return name;
}

}  // namespace

MasterServer::MasterServer(int port, ServerSettings settings, HostNameLookups::LookUp lookUp)
    : port_(port), names_(std::move(lookUp), [this](const std::string& address, const std::string& name) {
          std::lock_guard lock(clientsMutex_);
          if (!clientListExists_) return;
          for (const auto& c : clients_)
              if (c->peerAddress() == address && c->clientName() == address) c->nameFound(name);
      }) {
    logWrite(LOG_TRACE, QV_HERE, __LINE__, "__ CONSTRUCTOR __");
    shared_.settings = settings;
    shared_.acceptPlainClients = settings.acceptPlainClients;
    shared_.connectionsPerLogon = settings.connectionsPerLogon;
    hostName_ = localHostName();
    setStatusText("Starting the server on port %d, addr: %s", port_, hostName_.c_str());
    DebugLog("Starting the server on port %d, addr %s", port_, hostName_.c_str());

    auto clients = std::make_shared<ClientsTable>();
    clients->Read();
    // Plain passwords of an older file are stored hashed from now on.
    if (clients->hashPlainPasswords() && !clients->Write())
        logWrite(LOG_ERROR, QV_HERE, __LINE__, "The hashed passwords could not be saved");
    shared_.tables.publishClients(clients);
    auto roles = std::make_shared<RolesTable>();
    roles->Read();
    shared_.tables.publishRoles(roles);
    // Made at the first start; without it the server serves plain-text clients only.
    shared_.tls = ServerTls::load(ServerTls::userFolder());
    shared_.running = true;
}

MasterServer::~MasterServer() {
    logWrite(LOG_TRACE, QV_HERE, __LINE__, "__ DESTRUCTOR __");
    ShutdownMasterServer();
}

void MasterServer::start() {
    acceptThread_ = std::thread([this] { Run(); });
}

int MasterServer::startMasterServer() {
    logMethodStart(QV_HERE, __LINE__);
    int rc = listener_.startServer(port_, 0, kListenBacklog);
    if (rc != 0) {
        setStatusText("Server start failed. Port: %d", port_);
        listening_ = false;
    } else {
        listening_ = true;
    }
    return rc;
}

bool MasterServer::restart() {
    std::lock_guard lock(clientsMutex_);
    logWrite(LOG_INFO, QV_HERE, __LINE__, "Critical socket error occurred. Re-starting the server");
    setPaneText(ui::StatusPane::Clients, "Critical error");
    setStatusText("Re-starting the server...");
    for (int i = 0; i < 5 && shared_.running; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A server that is stopping does not listen again.
    if (!shared_.running) return false;
    int rc = listener_.createSocket();
    logWrite(LOG_DEBUG, QV_HERE, __LINE__, "createSocket rc " + std::to_string(rc));
    if (rc == 0) {
        rc = startMasterServer();
        logWrite(LOG_INFO, QV_HERE, __LINE__, "startMasterServer rc " + std::to_string(rc));
    }
    if (rc != 0) {
        setStatusText("Please restart the app!");
        return false;
    }
    return true;
}

TCPServer* MasterServer::idleToClose(const std::string& address, Room room) const {
    // The connections that have not logged on of each address that may give up one.
    std::map<std::string, std::vector<TCPServer*>> idle;
    for (const auto& c : clients_) {
        if (!c->isAlive() || c->ending() || c->standing() != TCPServer::Standing::Unproven) continue;
        if (room == Room::SameAddress && c->peerAddress() != address) continue;
        if (room == Room::OtherMachines && isLoopbackAddress(c->peerAddress())) continue;
        idle[c->peerAddress()].push_back(c.get());
    }
    auto leastHeard = [](const std::vector<TCPServer*>& list) {
        return *std::min_element(list.begin(), list.end(),
                                 [](TCPServer* a, TCPServer* b) { return a->lastHeard() < b->lastHeard(); });
    };
    // The machine that keeps the most, the newcomer counted with its own; between machines
    // that keep as many, another than the newcomer's, then the one heard from least lately.
    auto rank = [&](const std::string& from, const std::vector<TCPServer*>& list) {
        return std::make_tuple(list.size() + (from == address ? 1 : 0), from != address,
                               -leastHeard(list)->lastHeard().time_since_epoch().count());
    };
    const std::vector<TCPServer*>* chosen = nullptr;
    std::string chosenFrom;
    for (const auto& [from, list] : idle) {
        if (chosen && rank(from, list) <= rank(chosenFrom, *chosen)) continue;
        chosen = &list;
        chosenFrom = from;
    }
    return chosen ? leastHeard(*chosen) : nullptr;
}

std::optional<protocol::LimitRefusal> MasterServer::admit(const std::string& address, bool thisMachine) {
    using protocol::ConnectionLimit;
    const ServerSettings& settings = shared_.settings;
    int alive = 0, waitingFromAddress = 0;
    for (const auto& c : clients_) {
        if (!c->isAlive() || c->ending()) continue;
        ++alive;
        if (c->peerAddress() == address && !c->loggedOn()) ++waitingFromAddress;
    }
    protocol::LimitRefusal refusal;
    Room room = Room::Any;
    if (alive >= settings.connectionLimit) {
        refusal = {ConnectionLimit::Total, settings.connectionLimit};
    } else if (!thisMachine && waitingFromAddress >= settings.connectionsPerAddress) {
        // One machine cannot take every connection with connections that do not log on; the
        // workstations behind one address that have logged on count against the limit only...
        refusal = {ConnectionLimit::PerAddress, settings.connectionsPerAddress};
        room = Room::SameAddress;
    } else if (!thisMachine && alive >= settings.connectionLimit - localSlots(settings)) {
        // ...nor can other machines keep this one out.
        refusal = {ConnectionLimit::OtherMachines, settings.connectionLimit - localSlots(settings)};
        room = Room::OtherMachines;
    } else {
        return std::nullopt;
    }
    // A connection that has not logged on gives up its place first.
    TCPServer* idle = idleToClose(address, room);
    if (!idle) return refusal;
    idle->closeConnection();
    noteClosedForRoom(1);
    return std::nullopt;
}

void MasterServer::noteClosedForRoom(size_t closed) {
    closedForRoom_ += closed;
    const auto now = std::chrono::steady_clock::now();
    if (closedForRoom_ == 0 || now - closedForRoomLogged_ < std::chrono::seconds(1)) return;
    logWrite(LOG_WARNING, QV_HERE, __LINE__,
             "Closed " + std::to_string(closedForRoom_) +
                 " connections that had not logged on, to make room for others");
    closedForRoom_ = 0;
    closedForRoomLogged_ = now;
}

bool MasterServer::listenUntilThePortIsFree() {
    auto wait = std::chrono::seconds(1);
    for (bool told = false; shared_.running;) {
        if (listener_.createSocket() == 0 && startMasterServer() == 0) {
            if (told) NOTICE(LOG_INFO, QV_HERE, "The server now listens on port %d.", port_);
            else logWrite(LOG_INFO, QV_HERE, __LINE__, "Listening on port " + std::to_string(port_));
            return true;
        }
        if (!told) {
            // Said once, where the timer looks; the tries go on quietly.
            NOTICE(LOG_ERROR, QV_HERE,
                   "The server cannot listen on port %d: another program holds it. Workstations cannot connect "
                   "until it is free; the server tries again until then.",
                   port_);
            told = true;
        }
        setStatusText("Server start failed. Port: %d. Trying again...", port_);
        std::unique_lock lock(statusMutex_);
        statusWake_.wait_for(lock, wait, [this] { return !shared_.running.load(); });
        wait = std::min<std::chrono::seconds>(wait * 2, std::chrono::seconds(10));
    }
    return false;
}

bool MasterServer::serve(int s, const std::string& address) {
    // The address names the client until a look-up, off this thread, finds its name.
    std::string name = address;
    std::optional<std::string> known = names_.kept(address);
    if (known && !known->empty()) name = *known;
    std::unique_lock lock(clientsMutex_);
    if (!clientListExists_) {
        ::close(s);
        return false;
    }
    if (std::optional<protocol::LimitRefusal> refusal = admit(address, isLoopbackAddress(address))) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "Refused '" + name + "' (" + address + "): " + limitLogText(*refusal));
        refused_.refuse(s, protocol::limitRefusalReply(*refusal));
        return true;
    }
    setStatusText("Connected. Addr: %s", name.c_str());
    logWrite(LOG_INFO, QV_HERE, __LINE__,
             "Client connected. Client name '" + name + "' socket " + std::to_string(s));
    DebugLog("Spin off a new connection thread");
    clients_.push_back(std::make_unique<TCPServer>(s, name, address, shared_));
    clients_.back()->CreateAndStartTread();
    lock.unlock();
    // Looked up once the connection is listed, so that the name finds it.
    if (!known) names_.lookUp(address);
    return true;
}

void MasterServer::Run() {
    logMethodStart(QV_HERE, __LINE__);
    if (!listenUntilThePortIsFree()) return;
    statusThread_ = std::thread([this] { ClientInfoStatus(); });
    setStatusText("Waiting for connection from client");
    const ServerSettings& settings = shared_.settings;
    WaitingConnections waiting(static_cast<size_t>(settings.connectionLimit) * kWaitingPerConnection,
                               static_cast<size_t>(settings.connectionsPerAddress),
                               std::chrono::seconds(settings.logonTimeoutSeconds));
    std::vector<WaitingConnections::Connection> spoke;
    bool waitingLogged = false;
    while (shared_.running) {
        if (!waitingLogged) DebugLog("Waiting for connection from client");
        waitingLogged = true;
        spoke.clear();
        // The wait is bounded: a shutdown that closes the listening socket just before it
        // starts (or a restart racing it) still ends this loop within a second.
        const bool incoming = waiting.wait(listener_.getSocket(), std::chrono::seconds(1), spoke);
        if (!shared_.running) break;
        // Those that have spoken get a thread of their own. (listed: the server goes on.)
        bool listed = true;
        for (const WaitingConnections::Connection& c : spoke) {
            if (listed) listed = serve(c.fd, c.address);
            else ::close(c.fd);
        }
        if (!listed) break;
        for (int accepted = 0; incoming && accepted < kAcceptsATurn; ++accepted) {
            std::string name;
            const int s = listener_.waitForClient(name, 0, WComm::PeerName::Address);
            if (!shared_.running) {
                if (s >= 0) ::close(s);
                break;
            }
            if (s == WComm::kAcceptTimedOut) break;
            waitingLogged = false;
            if (s < 0) {
                logWrite(LOG_ERROR, QV_HERE, __LINE__,
                         "Connection with client failed on socket " + std::to_string(listener_.getSocket()));
                if (listener_.isConnectionLost()) {
                    listed = restart();
                } else {
                    // An error that may last (no descriptors left) must not spin.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                break;
            }
            waiting.add(s, listener_.peerAddress());
        }
        if (!listed) break;
        noteClosedForRoom(waiting.takeClosedForRoom());
    }
    DebugLog("Listen thread terminating");
    logWrite(LOG_INFO, QV_HERE, __LINE__, "Listen thread terminating");
}

void MasterServer::ClientInfoStatus() {
    logMethodStart(QV_HERE, __LINE__);
    size_t index = 0;
    // The text shown last: the same again is not written, so what the timer was told since
    // (a save, a reload) stays in sight until the clients' line has something new to say.
    std::string shown;
    auto show = [&shown](const std::string& text) {
        if (text == shown) return;
        shown = text;
        setStatusText("%s", text.c_str());
    };
    for (;;) {
        {
            std::unique_lock wait(statusMutex_);
            statusWake_.wait_for(wait, std::chrono::seconds(1), [this] { return !shared_.running.load(); });
        }
        std::lock_guard lock(clientsMutex_);
        if (!clientListExists_ || !shared_.running) break;
        if (clients_.empty()) {
            show("Waiting for connection from client");
            continue;
        }
        if (index >= clients_.size()) index = 0;
        const TCPServer& c = *clients_[index];
        show("\"" + c.clientName() + (c.isAlive() ? "\" connected" : "\" terminated"));
        ++index;
    }
    logWrite(LOG_DEBUG, QV_HERE, __LINE__, "Terminating the client info thread.");
}

void MasterServer::purge() {
    logMethodStart(QV_HERE, __LINE__);
    // Freed outside the lock: a connection's destructor joins its (ended) thread.
    std::vector<std::unique_ptr<TCPServer>> ended;
    {
        std::lock_guard lock(clientsMutex_);
        logWrite(LOG_DEBUG, QV_HERE, __LINE__, "Clients before purge " + std::to_string(clients_.size()));
        for (auto it = clients_.begin(); it != clients_.end();) {
            if (!(*it)->isAlive()) {
                ended.push_back(std::move(*it));
                it = clients_.erase(it);
            } else {
                ++it;
            }
        }
        logWrite(LOG_DEBUG, QV_HERE, __LINE__, "Clients  after purge " + std::to_string(clients_.size()));
    }
}

void MasterServer::disconnect() {
    logMethodStart(QV_HERE, __LINE__);
    int rc = listener_.closeConnection();
    if (rc != 0)
        logWrite(LOG_ERROR, QV_HERE, __LINE__, "Failed to close connection " + std::to_string(rc));
    listening_ = false;
}

void MasterServer::ShutdownMasterServer() {
    logMethodStart(QV_HERE, __LINE__);
    if (shutDown_) return;
    shutDown_ = true;
    {
        std::lock_guard wake(statusMutex_);
        shared_.running = false;
    }
    statusWake_.notify_all();
    disconnect();
    if (acceptThread_.joinable()) acceptThread_.join();
    refused_.stop();
    {
        std::lock_guard lock(clientsMutex_);
        // Every connection is told to end first, so that they all stop together: nothing more
        // is read, and a request being carried out may still send its reply for a moment
        // before what is left is cut.
        for (auto& c : clients_) c->endAfterRequest();
        const auto gentleEnd = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < gentleEnd &&
               std::any_of(clients_.begin(), clients_.end(), [](const auto& c) { return c->isAlive(); }))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (auto& c : clients_) c->closeConnection();
        while (!clients_.empty()) {
            TCPServer& c = *clients_.back();
            logWrite(LOG_DEBUG, QV_HERE, __LINE__,
                     "Checking status `" + c.clientName() + "'. Array size " + std::to_string(clients_.size()));
            if (c.isAlive())
                logWrite(LOG_INFO, QV_HERE, __LINE__,
                         "The connection `" + c.clientName() + "' is alive. Disconnecting...");
            c.join();
            clients_.pop_back();
        }
        clientListExists_ = false;
        logWrite(LOG_INFO, QV_HERE, __LINE__, "Shutdown the master server is complete.");
    }
    if (statusThread_.joinable()) statusThread_.join();
}

int MasterServer::clientCount() const {
    std::lock_guard lock(clientsMutex_);
    return clientListExists_ ? static_cast<int>(clients_.size()) : -1;
}

std::vector<MasterServer::ClientLine> MasterServer::clientLines() const {
    std::lock_guard lock(clientsMutex_);
    std::vector<ClientLine> lines;
    for (const auto& c : clients_) {
        ClientLogon logon = c->logon();
        lines.push_back({c->clientName(), c->peerAddress(), logon.logon, logon.role, c->isAlive()});
    }
    return lines;
}
