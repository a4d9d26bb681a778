#pragma once
// What the connections of one server share with it and with each other: the settings, the
// logon and role tables, the slow-down of wrong log-ons, and the running flag.

#include "server/logon_throttle.h"
#include "server/server_settings.h"
#include "server/user_tables.h"

#include <atomic>

struct ServerShared {
    ServerSettings settings;
    UserTables tables;
    LogonThrottle throttle;
    // False once the server is stopping.
    std::atomic<bool> running{false};
};
