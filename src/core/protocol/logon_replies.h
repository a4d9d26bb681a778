#pragma once
// The replies of the log-on and the keep-alive as the client reads them, and the refusal
// forms of the protocol. Each reader takes the bytes that arrived and says what they are;
// none trusts a length or a name it was sent.

#include "core/protocol/role_record.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

// The database name: 23 characters at most.
inline constexpr size_t kDatabaseNameLength = 23;
// The client's read of a database name (the answer to "Ping" and the end of the log-on).
inline constexpr size_t kDatabaseNameReplyLimit = 64;
// The client's read of the answer to "Logon".
inline constexpr size_t kLogonReplyLimit = 511;
// Log-on names and passwords: 15 characters at most.
inline constexpr size_t kLogonNameLength = 15;

// The answer to "Hello".
struct HelloReply {
    enum class Kind {
        DatabaseName,   // a server without users: logged on, the text is the database name
        LogonRequired,  // the server has users: "Logon" follows
        Refused,        // "NAK" (any refusal form)
        OtherVersion,   // "ERROR: " and the server's version (the text)
    };
    Kind kind;
    std::string text;
};
HelloReply parseHelloReply(std::string_view reply);

// The role name of the answer "Role|name" to an accepted "Logon"; nullopt for any other
// answer, or an empty name.
std::optional<std::string> parseRoleReply(std::string_view reply);

// The 34-byte role record; nullopt unless exactly 34 bytes came. The name is 15 characters
// at most.
std::optional<RoleRecord> parseRoleRecord(std::string_view bytes);

// The database name of a reply: up to its first control character, at most
// kDatabaseNameLength characters.
std::string databaseNameOf(std::string_view reply);

// A refusal: "NAK" alone, "NAK|" and a message (the client's form of refusals with a text)
// or "NAK:" and a message (the server's data-entry errors). Both ends read both forms.
bool isNak(std::string_view reply);
// The message of a refusal; empty for "NAK" alone or a text that is no refusal.
std::string nakMessage(std::string_view reply);

// The server's limits that may refuse a new connection at its "Hello" (or, for the links of
// one logon, at its "Logon"), each raised by a setting of the server's.
enum class ConnectionLimit {
    // Connections served at once ("Server connection limit").
    Total,
    // Of those, the ones other machines may take: the last few are kept for the server's own
    // machine ("Server connection limit" too).
    OtherMachines,
    // Connections of one other address that have not logged on ("Server connections per
    // address").
    PerAddress,
    // Logged-on connections of one logon name, whatever its machines ("Server connections per
    // logon"): answered to the "Logon" that would take one more.
    PerLogon,
};
struct LimitRefusal {
    ConnectionLimit limit = ConnectionLimit::Total;
    int most = 0;  // the connections the limit allows
    bool operator==(const LimitRefusal&) const = default;
};
// The server's setting that raises the limit, as the settings store names it: "Server
// connection limit", "Server connections per address" or "Server connections per logon".
const char* limitSetting(ConnectionLimit limit);
// "NAK|limit|<total, machines, address or logon>|<most>": within the 63 bytes a workstation
// reads of the answer to "Hello", and a refusal to any reader of "NAK".
std::string limitRefusalReply(const LimitRefusal& refusal);
// The limit a refusal names; nullopt for any other reply.
std::optional<LimitRefusal> parseLimitRefusal(std::string_view reply);

// A text reply received so far is whole: it equals one of the closed words of its request,
// or it is not the beginning of one and no more bytes came within the settle time. The reader
// asks this after each receive: Done, wait for more within the reply's deadline (Prefix), or
// wait for more only within the settle time (Open).
enum class TextProgress { Done, Prefix, Open };
TextProgress textProgress(std::string_view received, const std::vector<std::string_view>& closedWords);

// The race's identity that "RaceId" answers: 32 lower-case hexadecimal digits.
inline constexpr size_t kRaceIdLength = 32;
bool isRaceIdentity(std::string_view text);
// The identity of a reply to "RaceId"; none for "NAK" or any other text.
std::optional<std::string> parseRaceIdReply(std::string_view reply);
// A reply to "RaceId" received so far is whole: an identity's length or "NAK".
TextProgress raceIdProgress(std::string_view received);

// The "Logon" request; the caller wipes it once sent (it holds the password).
std::string logonRequest(std::string_view name, std::string_view password);

}  // namespace protocol
