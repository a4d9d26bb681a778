#pragma once
// MasterServer: the listening side of the multi-user server while a race is open. It loads
// the logon and role tables, listens on every local address at the "TCP server port", keeps
// each accepted connection waiting without a thread until it speaks (waiting_connections.h),
// then hands it to a TCPServer with a thread of its own (up to the connection limit, and of
// another machine up to its limit of connections that have not logged on, where such a
// connection gives up its place first; named by its address until its host name comes), tells
// a connection refused for a limit which one (refused_connections.h), shows the connections in the status bar about once a second, drops ended
// connections when the main timer asks (purge), and at race close stops: no more accepts,
// every connection ended and its thread joined, then the status thread.

#include "core/protocol/logon_replies.h"
#include "server/host_name_lookups.h"
#include "server/refused_connections.h"
#include "server/server_shared.h"
#include "server/tcp_server.h"
#include "timing/wcomm.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class MasterServer {
public:
    // Loads the tables (plain passwords are rewritten hashed); does not listen yet. The
    // clients' host names come from lookUp, off the accept thread.
    MasterServer(int port, ServerSettings settings, HostNameLookups::LookUp lookUp = platform::hostNameOf);
    // Shuts the server down when that has not happened yet.
    ~MasterServer();
    MasterServer(const MasterServer&) = delete;
    MasterServer& operator=(const MasterServer&) = delete;

    // Starts the accept thread, which starts listening.
    void start();
    // Removes and frees every connection whose thread has ended. UI thread.
    void purge();
    // Stops accepting, ends every connection and waits for its thread, ends the status
    // thread and frees the client list. Once; later calls do nothing. UI thread.
    void ShutdownMasterServer();

    // Connections in the list; -1 once the list is freed.
    int clientCount() const;
    // One line per connection, in list order.
    struct ClientLine {
        std::string name;
        std::string address;
        std::string logon;
        std::string role;
        bool alive = false;
    };
    std::vector<ClientLine> clientLines() const;

    UserTables& tables() { return shared_.tables; }
    // Plain-text workstations: served or refused from their next connection on; the
    // connections already open stay.
    bool acceptsPlainClients() const { return shared_.acceptPlainClients; }
    void acceptPlainClients(bool accept) { shared_.acceptPlainClients = accept; }
    // The connections one logon may hold: a log-on from now on takes the new count; the
    // connections a logon holds already stay.
    int connectionsPerLogon() const { return shared_.connectionsPerLogon; }
    void connectionsPerLogon(int most) { shared_.connectionsPerLogon = most; }
    int port() const { return port_; }
    const std::string& hostName() const { return hostName_; }
    // True while the listening socket is open.
    bool listening() const { return listening_.load(); }
    ServerShared& shared() { return shared_; }

private:
    void Run();
    int startMasterServer();
    // Listens, trying again while another program holds the port (said once, with a notice);
    // false when the server stops first.
    bool listenUntilThePortIsFree();
    void ClientInfoStatus();
    void disconnect();
    // Re-creates the listening socket after a lost connection; false when that failed.
    bool restart();
    // Gives a connection that has spoken a thread of its own, unless it is refused; false once
    // the client list is gone.
    bool serve(int socket, const std::string& address);
    // Whose places a newcomer may take when the server is full for it: any connection's, those
    // of its own address, or those of other machines.
    enum class Room { Any, SameAddress, OtherMachines };
    // The limit a new connection from the address is refused for: the connection limit, the
    // limit of another machine's connections that have not logged on, or the connections kept
    // for this machine, where no connection that has not logged on can make room for it;
    // nullopt when it is served (such a connection closed first when one must make room). The
    // caller holds the clients mutex.
    std::optional<protocol::LimitRefusal> admit(const std::string& address, bool thisMachine);
    // The connection that has not logged on (nor has its password being checked) that gives up
    // its place: of the machine that keeps the most of them, the newcomer counted with its
    // own, the one heard from least lately. Null when none may. The caller holds the mutex.
    TCPServer* idleToClose(const std::string& address, Room room) const;
    // Counts connections closed to make room; logged at most once a second.
    void noteClosedForRoom(size_t closed);

    ServerShared shared_;
    const int port_;
    std::string hostName_;
    WComm listener_;
    std::atomic<bool> listening_{false};
    bool shutDown_ = false;

    mutable std::mutex clientsMutex_;
    std::vector<std::unique_ptr<TCPServer>> clients_;
    bool clientListExists_ = true;

    // The accept thread's.
    RefusedConnections refused_{shared_};
    size_t closedForRoom_ = 0;
    std::chrono::steady_clock::time_point closedForRoomLogged_{};

    std::thread acceptThread_;
    std::thread statusThread_;
    std::mutex statusMutex_;
    std::condition_variable statusWake_;
    // Last, so that it tells no name once the rest is being taken down.
    HostNameLookups names_;
};
