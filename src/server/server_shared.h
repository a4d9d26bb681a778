#pragma once
// What the connections of one server share with it and with each other: the settings, the
// logon and role tables, the slow-down of wrong log-ons, the connections each logon holds, the
// room of the uploads, the TLS identity and the running flag.

#include "server/logon_links.h"
#include "server/logon_throttle.h"
#include "server/server_settings.h"
#include "server/server_tls.h"
#include "server/upload_space.h"
#include "server/user_tables.h"

#include <atomic>
#include <memory>

struct ServerShared {
    ServerSettings settings;
    UserTables tables;
    LogonThrottle throttle;
    // The logged-on connections of each logon name, and how many one logon may hold ("Server
    // connections per logon": the setting as the server started, then as the Clients dialog
    // sets it; a log-on takes it as it stands then).
    LogonLinks logonLinks;
    std::atomic<int> connectionsPerLogon{20};
    // The room the clients' uploads take on the race folder's disk.
    UploadSpace uploads;
    // The server's certificate for TLS clients; null when it could not be made (plain only).
    std::shared_ptr<ServerTls> tls;
    // Plain-text workstations are served: the setting as the server started, then as the
    // Clients dialog switches it.
    std::atomic<bool> acceptPlainClients{true};
    // False once the server is stopping.
    std::atomic<bool> running{false};
};
