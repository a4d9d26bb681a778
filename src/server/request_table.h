#pragma once
// The requests a connection serves, one row per request word: the right of the client's role
// it needs and the handler that serves it; the fields it takes at most are its form in the
// protocol (core/protocol/request_forms.h). The connection
// looks the word up, refuses a request with too many fields or without the right ("NAK"),
// and calls the handler, which checks the rest of the request's form, makes one call into
// the engine (server/race_facade.h) and replies.
//
// To add a request: declare its word in core/protocol/protocol_words.h, its form in
// core/protocol/request_forms.cpp, add a row to
// TCPServer::requestTable() (request_table.cpp) with a handler in the *_requests.cpp file of
// its kind. The request-table test fails for a word without a row.

#include "core/protocol/role_record.h"
#include "server/tcp_server.h"

#include <string_view>
#include <vector>

// The right a request needs.
enum class RequestRight {
    Anyone,            // also before log-on ("Hello", "Ping")
    LoggedOn,          // any logged-on client
    ReadRecords,       // canReadRecords
    UseDataEntry,      // canUseDataEntry
    CreateRecords,     // canCreateRecords
    EditRecords,       // canEditRecords
    ChangeRecords,     // create, edit or delete; the write itself checks which (storeClientRecord)
    AddRunners,        // canAddRunners
    TypeKeys,          // the role's keystroke right
    SendTextMessages,  // the role's text-message right
    UseListings,       // run or edit listings
    RunListings,       // canRunListings
    PerFile,           // logged on; the handler checks the right of the file's kind
    PerOperation,      // logged on; the operation's own row names its right
};

// How a missing right is answered.
enum class RightRefusal {
    Nak,        // "NAK", before the handler runs
    ByHandler,  // the handler answers in its own form, after its own checks
};

struct RequestRow {
    const char* word;
    RequestRight right;
    RightRefusal refusal;
    void (TCPServer::*handler)(const protocol::TcpMessage& m);
};

// True when the role holds the right (PerFile and PerOperation: when logged on).
bool holdsRight(RequestRight right, const protocol::RoleRecord& role);

// Words of the protocol that are no request of their own: replies, the answers inside the
// log-on, the messages of a listing run and the list's end mark.
const std::vector<std::string_view>& nonRequestWords();
