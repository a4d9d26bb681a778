#pragma once
// The multi-user server's own settings, read from the settings store when the server starts.
// A timer may set them by hand; missing values keep their defaults.

#include "core/protocol/logon_replies.h"

#include <cstdint>
#include <string>

struct ServerSettings {
    // "Server connection limit": connections served at once; more are refused at accept.
    // Other machines leave the last few of them (localSlots) to this machine.
    int connectionLimit = 64;
    // "Server connections per address": connections of one other machine served at once that
    // have not logged on (logged-on workstations count against the connection limit and the
    // connections per logon).
    int connectionsPerAddress = 8;
    // "Server connections per logon": logged-on connections of one logon name at once, from
    // any machines and whatever its role: enough for ten desks sharing one name, two
    // connections each, and well within what other machines may take, so that no logon keeps
    // another's desks out.
    int connectionsPerLogon = 20;
    // "Server log-on time-out": seconds a connection may take to log on.
    int logonTimeoutSeconds = 10;
    // "Server lost link time-out": seconds after which a connection whose machine has gone
    // without a word (switched off, its cable pulled, its switch restarting) is taken for lost,
    // and what it held goes: its places among the connections and the edit its desk left open.
    // A machine that answers is never cut, however long its workstation stays silent.
    int lostLinkSeconds = 30;
    // "Server reply time-out": seconds the server waits for a client's workstation to take
    // a display (announcer, live results, duplicates browser) that its listing hands over.
    int replyTimeoutSeconds = 60;
    // "Allow clients without logon": without a logons table, serve clients from other
    // machines too (otherwise only the local machine).
    bool allowClientsWithoutLogon = false;
    // "Accept plain-text clients": serve workstations that do not speak TLS (their log-on
    // crosses the network in the clear); TLS clients are always served.
    bool acceptPlainClients = true;
    // "Server upload limit": largest file a client may send, in bytes.
    int64_t uploadLimit = 64LL * 1024 * 1024;
    // "Server upload total": what all the files clients sent into the race folder may take
    // together, in bytes (server/upload_space.h).
    int64_t uploadTotal = 256LL * 1024 * 1024;
};

ServerSettings loadServerSettings();

// The connections of the limit that only this machine may take.
inline int localSlots(const ServerSettings& s) { return s.connectionLimit / 4 < 4 ? s.connectionLimit / 4 : 4; }

// A refusal for one of the limits, for the server's log: what was full and the setting that
// raises it.
std::string limitLogText(const protocol::LimitRefusal& refusal);
